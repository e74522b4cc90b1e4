#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The automatic courier choice: which of a company's couriers (or collectors) an order goes to, by the
// destination's province and each person's `usuarios.provincias_asignadas` (a JSON list of names, a text of
// names joined by commas, or null). Each page that assigns automatically has its own variant of the rule; they
// all live here so that they can be read side by side. The self-service order function of the backend
// (autoservicio_crear_orden) mirrors the self-service variant.
//
//                      province     null / "" /    non-empty list   non-empty text             other kind   nobody
//                      missing      empty list                                                                serves
//   CrearOrden         first        serves         holds it         contains it as substring   serves       first
//   Autoservicio       none         serves         holds it         contains it as substring   serves       first
//   EditarOrden        none         serves none    holds it         a comma part, trimmed, =   serves none  none
//   RepetirOrden       none         serves         holds it         a comma part, trimmed, =   serves none  first
//   Recogida           none         serves         holds it         a comma part, trimmed, =   serves none  first
//
// "first" is the first person of the list as given (its order decides ties); "none" assigns nobody. A missing
// province is none or, except for CrearOrden, an empty text. Names compare exactly (case and accents count).
class AsignacionRepartidor {
public:
    enum class Variante {
        CrearOrden,   // the create-order page
        EditarOrden,  // the edit-order page's save
        Autoservicio, // the self-service order form
        RepetirOrden, // the orders table's repetition of a delivered order
        Recogida,     // a pickup's collector, by the sender's state
    };

    // The `nombre` of the chosen person, or none. `personas` are `usuarios` rows in the order the page holds them.
    static std::optional<QString> elegir(const QList<QJsonObject> &personas, const std::optional<QString> &provincia,
                                         Variante variante);
    // Whether a person with this `provincias_asignadas` serves the province, by the variant's rule.
    static bool atiende(const QJsonValue &provinciasAsignadas, const QString &provincia, Variante variante);
};
