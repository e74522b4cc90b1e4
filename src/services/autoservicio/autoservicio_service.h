#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// The self-service order form's calls. The form is used by people who are not signed in, who reach nothing of
// the tables; two backend functions serve it instead (autoservicio_buscar, autoservicio_crear_orden, in the
// migrations), for an active company only and with a limit on calls per client address. Never throws.
class AutoservicioService {
public:
    // How a call ended.
    struct Respuesta {
        enum class Estado {
            Ok,      // the function answered; `datos` holds its answer
            Rechazo, // the function refused (`codigo`: "empresa", "validacion", "limite", …; `mensaje` its text)
            Fallo,   // the call failed (transport, backend error); `mensaje` what the user reads of it
        };
        Estado estado = Estado::Fallo;
        QJsonObject datos;
        QString codigo;
        QString mensaje;
        QString registro; // the failure's whole text, for the form's rules that look for the backend's words
        bool ok() const { return estado == Estado::Ok; }
    };

    // What the form shows of its company.
    struct Empresa {
        std::optional<QString> nombre;
        std::optional<QString> logoUrl;
        QString paisOperacion = QStringLiteral("Cuba");
        QStringList provincias;                 // the backend's, Z to A (empty when it has none)
        QHash<QString, QStringList> municipios; // by province
    };

    static QCoro::Task<Respuesta> buscarEmpresa(QString tenantId);
    // `clave` is the sender key the form built from the phone.
    static QCoro::Task<Respuesta> buscarEmisor(QString tenantId, QString clave);
    // `telefono` as typed; `codigo` the operating country's dialling code; `boton`: the search button's stages.
    static QCoro::Task<Respuesta> buscarDestinatario(QString tenantId, QString telefono, QString codigo, bool boton);
    // The submission: the form's fields (see autoservicio_crear_orden). Ok answers carry `numero_orden`.
    static QCoro::Task<Respuesta> crearOrden(QString tenantId, QJsonObject datos);

    static Empresa empresaDe(const QJsonObject &respuesta);
};
