#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

// One courier (or collector) of the company, as the online strip lists him.
struct RepartidorEnLinea {
    QString id;                 // `usuarios.id` as text
    QString nombre;             // "Sin nombre" when the row has none
    QString ubicacionTimestamp; // online only: the newest fix that counted, ISO 8601
};

struct RepartidoresEnLinea {
    QList<RepartidorEnLinea> activos; // online, by name in plain character order
    QList<RepartidorEnLinea> offline; // the others, by name
};

// The one definition of "online": a courier whose newest position fix, among those stored in the last 120 s, is
// at most 45 whole seconds old (a fix dated in the future counts too).
class RepartidoresEnLineaService {
public:
    static constexpr int VentanaSegundos = 120;
    static constexpr int EdadMaximaSegundos = 45;

    // The rule on rows in hand: `usuarios` rows (`id`, `nombre`) in the order read, the fixes (`repartidor_id`,
    // `ubicacion_timestamp`, `created_at`), and the moment to judge them at.
    static RepartidoresEnLinea clasificar(const QJsonArray &usuarios, const QJsonArray &ubicaciones,
                                          const QDateTime &ahora);

    enum class Alcance {
        Todos,       // every user of role "REPARTIDOR"
        Recolectores // only those whose `tipo_repartidor` is "RECOLECTOR"
    };

    // Reads the company's users of role "REPARTIDOR" (of `alcance`) and their recent fixes and applies the rule at
    // the process clock's present moment; reads no fix when there is nobody. Never throws: a failure is logged and
    // answers two empty lists.
    static QCoro::Task<RepartidoresEnLinea> cargar(QString tenantId, Alcance alcance = Alcance::Todos);
};
