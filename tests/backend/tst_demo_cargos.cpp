// quenzar-test: timeout 240
// The run command's demo orders are charged as the order pages write them: every stored price is the automatic
// price its row makes with the demo company's settings (a dollar remittance and its fee inside it, a peso
// remittance beside it), every remittance keeps its fee in the currency it was charged in, and the backend's
// reader charges each what the client's does.
#include "models/cargo_orden.h"
#include "models/orden.h"
#include "models/precio_envio.h"
#include "private_backend.h"
#include "support/test_app.h"

#include <QJsonDocument>

namespace {

const QString kEmpresa = QStringLiteral("7a1e0000-0000-4000-8000-000000000001");

QJsonObject objeto(const QVariant &texto) {
    return QJsonDocument::fromJson(texto.toString().toUtf8()).object();
}

} // namespace

class TestDemoCargos : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preciosComoLosEscribenLasPaginas() {
        PrivateBackend b({}, true);
        QVERIFY2(b.ok(), qPrintable(b.problema()));
        const ConfiguracionPrecios precios = ConfiguracionPrecios::fromJson(objeto(
            b.sql("select row_to_json(c)::text from configuracion_envios c where tenant_id = ?::uuid", {kEmpresa})));
        QVERIFY(precios.calculoAutomaticoPorLibras);
        const QJsonObject filas = objeto(b.sql(
            "select json_object_agg(o.id, json_build_object('orden', row_to_json(o), 'cargo', cargo_orden(o, c))) "
            "from ordenes o left join configuracion_envios c on c.tenant_id = o.tenant_id "
            "where o.tenant_id = ?::uuid and o.tipo_orden is null",
            {kEmpresa}));
        QVERIFY(filas.size() >= 8);
        int remesas = 0;
        QStringList distintas;
        for (auto it = filas.begin(); it != filas.end(); ++it) {
            const QJsonObject fila = it.value().toObject().value("orden").toObject();
            const Orden o = Orden::fromJson(fila);
            const CargoOrden::Entrada cargo = CargoOrden::Entrada::de(o);
            if (cargo.remesa) {
                ++remesas;
                if (cargo.fee != CargoOrden::feeRemesa(precios, *cargo.remesa, cargo.monedaRemesa))
                    distintas << QStringLiteral("#%1 keeps no fee of its remittance").arg(o.numeroOrden);
            }
            if (!cargo.precioGuardado)
                continue;
            const std::optional<Money> automatico = PrecioEnvio::calcularAutomatico(precios, EntradaPrecio::de(o));
            if (!automatico || *automatico != *cargo.precioGuardado || cargo.monedaPrecio != QLatin1String("USD"))
                distintas << QStringLiteral("#%1 stores %2 %3 where the pages write %4")
                                 .arg(o.numeroOrden, cargo.precioGuardado->toString(), cargo.monedaPrecio,
                                      automatico ? automatico->toString() : QStringLiteral("none"));
            // The backend charges what the client does.
            const QJsonObject sql = it.value().toObject().value("cargo").toObject();
            MontosPorMoneda backend;
            for (auto m = sql.begin(); m != sql.end(); ++m)
                backend.sumar(m.key(), Money::fromDouble(m.value().toDouble()));
            QStringList a = CargoOrden::de(o, precios).total.texto().split(" + ");
            QStringList c = backend.texto().split(" + ");
            a.sort();
            c.sort();
            if (a != c)
                distintas << QStringLiteral("#%1 charged %2 by the client, %3 by the backend")
                                 .arg(o.numeroOrden, a.join(" + "), c.join(" + "));
        }
        QVERIFY2(distintas.isEmpty(), qPrintable(distintas.join('\n')));
        // A remittance in each currency: one inside its dollar price, one beside it.
        QCOMPARE(remesas, 2);
        QCOMPARE(b.sql("select count(distinct moneda_remesa) from ordenes where tenant_id = ?::uuid and tiene_remesa",
                       {kEmpresa})
                     .toInt(),
                 2);
    }
};

QUENZAR_TEST_MAIN(TestDemoCargos)
#include "tst_demo_cargos.moc"
