// quenzar-test: backend
// quenzar-test: timeout 900
// quenzar-test: cost 70
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/document_view.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "screens/ordenes/ver_orden_screen.h"
#include "screens/pagos/detalle_nomina_screen.h"
#include "screens/pagos/historial_transacciones_remesas_screen.h"
#include "screens/pagos/nominas_pago_screen.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "screens/panel/page_registry.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "screens/repartidor/notificaciones_repartidor_screen.h"
#include "screens/repartidor/repartidor_mobile_screen.h"
#include "screens/repartidor/repartidor_perfil_screen.h"
#include "services/email_service.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "services/whatsapp_service.h"
#include "support/app_harness.h"
#include "support/await_helpers.h"
#include "support/base_de_migraciones.h"
#include "support/consola_rig.h"
#include "support/courier_data.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/orden_paginas_rig.h"
#include "support/page_probe.h"
#include "support/pdf_tools.h"
#include "support/pictures.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/recibo_documento.h"
#include "widgets/ordenes/recibo_print_modal.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/pagos/tarjetas_pago.h"
#include "widgets/repartidor/ordenes_repartidor_model.h"
#include "widgets/repartidor/tarjeta_orden.h"
#include "widgets/shared_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <memory>

// Every place that shows or prints an order's money, for these orders: each figure carries the currency it was
// counted in, two currencies are never added into one, and every reader prints the same per-currency totals of
// what the sender pays. A stored price is the total charged in its currency, a remittance or fee counted in that
// currency inside it; a remittance in the other currency, and a fee on it, stand beside it; an order that keeps no
// fee was charged none beyond its price.
// The company charges 2.50 USD a pound and 10 USD a delivery, and a 3 % remittance fee.
//  - an order charged 500 CUP (8 lb, which today's settings make 30 USD), to be collected on delivery;
//  - an order charged 70 USD (8 lb), to be collected on delivery;
//  - an order without a stored price, `moneda` CUP (6 lb): its receipt and report total the settings' lines,
//    15 + 10 = 25 USD;
//  - an order charged 650 CUP holding a remittance of 100 CUP (6 lb), no fee kept: 650 CUP;
//  - an order stored without `moneda` (written by an older client), 300 to collect: read as pesos everywhere;
//  - an order without a stored price carrying a remittance of 100 USD, no fee kept: 15 + 10 + 100 = 125 USD;
//  - an order charged 30 USD (8 lb), 650 CUP to collect, a remittance of 100 CUP and the fee of 2 CUP kept with
//    it (the company charged 2 % then): 30 USD and 102 CUP;
//  - the 650 CUP order with its remittance of 100 CUP and a fixed fee of 5 USD kept with it: 650 CUP and 5 USD;
//  - an order whose stored price is 0 (6 lb, `moneda` CUP): no price, so 25 USD as without one;
//  - an order without a stored price picked up at a branch where the company waives the delivery (8 lb): 20 USD;
//  - an order collected in USD whose remittance is pesos of its own: 30 USD and 103 CUP.
// Orders stored as earlier versions wrote them (no column of the charge's own; each goes through every migration
// from 1100 on, in a database of its own, and is read as the migrations left it):
//  - an automatic price made at 2.00 a pound with a dollar remittance and its fee inside: 16 + 10 + 100 + 3 = 129
//    USD, to be collected;
//  - a price typed by hand, 128 USD, that happens to be what today's settings make of its weight and remittance;
//  - a peso remittance beside a dollar price: 30 USD and 100 CUP, 650 CUP to collect;
//  - no stored price, a dollar remittance: 25 + 100 = 125 USD.
// Orders made on the real pages, whose fee setting the company then changes to 5 %:
//  - 8 lb with a dollar remittance, payment required and the amount left empty: 133 USD, collected whole;
//  - 8 lb with a peso remittance: 30 USD and 103 CUP;
//  - 8 lb with a dollar remittance, changed from 100 to 200 on "Editar Orden": 20 + 10 + 200 + 6 = 236 USD.
// The courier of each company asked to be paid the order's charge in its currency, and was.
namespace {

enum class Caso {
    CobradaCUP,
    CobradaUSD,
    SinPrecioCUP,
    ConRemesa,
    SinMoneda,
    RemesaUsdSinPrecio,
    RemesaCupPrecioUsd,
    FeeFijo,
    PrecioCero,
    RecogidaSucursal,
    RemesaCupCobroUsd,
    AntesAutomatica,
    AntesAMano,
    AntesRemesaCup,
    AntesSinPrecio,
    PaginaRemesaUsd,
    PaginaRemesaCup,
    PaginaRemesaCambiada,
};

enum class Lugar {
    ReciboVistaPrevia,
    ReciboPagina,
    VistaOrden,
    EditarOrden,
    TablaOrdenes,
    ReporteTarjetas,
    ReporteCifras,
    ReporteCopia,
    DetalleRepartidor,
    TableroRepartidor,
    PerfilRepartidor,
    AvisosRepartidor,
    AvisosCliente,
    PagosSolicitudes,
    Nominas,
    Consola,
};

// What an earlier version stored, by case: the columns before 1100.
QVariantMap columnasDeAntes(Caso caso) {
    switch (caso) {
    case Caso::AntesAutomatica:
        return {{"peso", 8},
                {"precio_total_envio", 129},
                {"moneda_precio_total_envio", "USD"},
                {"moneda", "USD"},
                {"requiere_pago", true},
                {"monto_cobrar", 129},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100}};
    case Caso::AntesAMano:
        return {{"peso", 6},
                {"precio_total_envio", 128},
                {"moneda_precio_total_envio", "USD"},
                {"moneda", "USD"},
                {"requiere_pago", false},
                {"monto_cobrar", 128},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100}};
    case Caso::AntesRemesaCup:
        return {{"peso", 8},
                {"precio_total_envio", 30},
                {"moneda_precio_total_envio", "USD"},
                {"moneda", "CUP"},
                {"requiere_pago", true},
                {"monto_cobrar", 650},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100}};
    case Caso::AntesSinPrecio:
        return {{"peso", 6},         {"moneda", "USD"},      {"requiere_pago", false},
                {"monto_cobrar", 0}, {"tiene_remesa", true}, {"cantidad_remesa", 100}};
    default:
        return {};
    }
}

const QList<Caso> kAntes{Caso::AntesAutomatica, Caso::AntesAMano, Caso::AntesRemesaCup, Caso::AntesSinPrecio};
const QList<Caso> kPaginas{Caso::PaginaRemesaUsd, Caso::PaginaRemesaCup, Caso::PaginaRemesaCambiada};

// What the order stores, by case (the earlier versions' orders: as the migrations leave them, see preparar).
QVariantMap columnasDe(Caso caso) {
    switch (caso) {
    case Caso::CobradaCUP:
        return {{"peso", 8},       {"precio_total_envio", 500}, {"moneda_precio_total_envio", "CUP"},
                {"moneda", "CUP"}, {"requiere_pago", true},     {"monto_cobrar", 500}};
    case Caso::CobradaUSD:
        return {{"peso", 8},       {"precio_total_envio", 70}, {"moneda_precio_total_envio", "USD"},
                {"moneda", "USD"}, {"requiere_pago", true},    {"monto_cobrar", 70}};
    case Caso::SinPrecioCUP:
        return {{"peso", 6}, {"moneda", "CUP"}, {"requiere_pago", false}, {"monto_cobrar", 0}};
    case Caso::ConRemesa:
        return {{"peso", 6},
                {"precio_total_envio", 650},
                {"moneda_precio_total_envio", "CUP"},
                {"moneda", "CUP"},
                {"requiere_pago", false},
                {"monto_cobrar", 650},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100}};
    case Caso::SinMoneda:
        return {{"peso", 6},
                {"precio_total_envio", 300},
                {"moneda_precio_total_envio", "CUP"},
                {"requiere_pago", true},
                {"monto_cobrar", 300}};
    case Caso::RemesaUsdSinPrecio:
        return {{"peso", 6},         {"moneda", "USD"},      {"requiere_pago", false},
                {"monto_cobrar", 0}, {"tiene_remesa", true}, {"cantidad_remesa", 100}};
    case Caso::RemesaCupPrecioUsd:
        return {{"peso", 8},
                {"precio_total_envio", 30},
                {"moneda_precio_total_envio", "USD"},
                {"moneda", "CUP"},
                {"requiere_pago", true},
                {"monto_cobrar", 650},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100},
                {"moneda_remesa", "CUP"},
                {"fee_remesa", 2},
                {"moneda_fee_remesa", "CUP"}};
    case Caso::FeeFijo: {
        QVariantMap c = columnasDe(Caso::ConRemesa);
        c.insert("fee_remesa", 5);
        c.insert("moneda_fee_remesa", "USD");
        return c;
    }
    case Caso::PrecioCero:
        return {{"peso", 6},       {"precio_total_envio", 0}, {"moneda_precio_total_envio", "CUP"},
                {"moneda", "CUP"}, {"requiere_pago", false},  {"monto_cobrar", 0}};
    case Caso::RecogidaSucursal:
        return {{"peso", 8},
                {"moneda", "USD"},
                {"requiere_pago", false},
                {"monto_cobrar", 0},
                {"recoger_en_sucursal", true}};
    case Caso::RemesaCupCobroUsd:
        return {{"peso", 8},
                {"precio_total_envio", 30},
                {"moneda_precio_total_envio", "USD"},
                {"moneda", "USD"},
                {"requiere_pago", true},
                {"monto_cobrar", 30},
                {"tiene_remesa", true},
                {"cantidad_remesa", 100},
                {"moneda_remesa", "CUP"},
                {"fee_remesa", 3},
                {"moneda_fee_remesa", "CUP"}};
    default:
        return {};
    }
}

// The courier's payment request for the order: its charge, in its currency (the price's, for two).
std::pair<double, QString> cobroDe(Caso caso) {
    switch (caso) {
    case Caso::CobradaCUP:
        return {500, "CUP"};
    case Caso::CobradaUSD:
        return {70, "USD"};
    case Caso::SinPrecioCUP:
    case Caso::PrecioCero:
        return {25, "USD"};
    case Caso::ConRemesa:
    case Caso::FeeFijo:
        return {650, "CUP"};
    case Caso::SinMoneda:
        return {300, "CUP"};
    case Caso::RemesaUsdSinPrecio:
    case Caso::AntesSinPrecio:
        return {125, "USD"};
    case Caso::RemesaCupPrecioUsd:
    case Caso::RemesaCupCobroUsd:
    case Caso::AntesRemesaCup:
    case Caso::PaginaRemesaCup:
        return {30, "USD"};
    case Caso::RecogidaSucursal:
        return {20, "USD"};
    case Caso::AntesAutomatica:
        return {129, "USD"};
    case Caso::AntesAMano:
        return {128, "USD"};
    case Caso::PaginaRemesaUsd:
        return {133, "USD"};
    case Caso::PaginaRemesaCambiada:
        return {236, "USD"};
    }
    return {};
}

// The texts of every card of a list of cards under `root`.
QStringList textosDeTarjetas(const QWidget *root) {
    QStringList out;
    for (VistaTarjetas *vista : root->findChildren<VistaTarjetas *>())
        for (int i = 0; i < vista->model()->rowCount(); ++i)
            out << vista->model()->index(i, 0).data().toString();
    return out;
}

QStringList textosDeTablas(const QWidget *root) {
    QStringList out;
    for (QTableWidget *t : root->findChildren<QTableWidget *>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c))
                    out << t->item(r, c)->text();
    return out;
}

// Everything a reader sees on a page: labels, buttons, fields, cards and table cells.
QString todoLoQueMuestra(const QWidget *page) {
    return (Ui::visibleTexts(page) + textosDeTarjetas(page) + textosDeTablas(page)).join(u'\n');
}

} // namespace

Q_DECLARE_METATYPE(Caso)
Q_DECLARE_METATYPE(Lugar)

class TestMontosEnDocumentos : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    CourierDevice *device = nullptr;

    // One company per row: its settings, administrator, courier, the order of the case and its courier's request.
    struct Datos {
        TestBackend::Company company;
        TestBackend::User admin;
        TestBackend::User courier;
        CourierData::OrdenCreada orden;
        QString solicitud;
    };

    // The orders made on the pages cost a page's save each: made once per case, their charge's columns set back
    // before each reader (the readers only read, but the table's marks its order paid first).
    struct Hecha {
        Datos datos;
        QString fila; // the order's row as made (JSON)
    };
    QHash<int, Hecha> m_hechas;

    // The charge's columns of the order `id` as the row `fila` (JSON) holds them.
    void ponerCargo(const QString &id, const QString &fila) {
        QStringList asignaciones;
        for (const QString &c : columnasDelCargo())
            asignaciones << c + QStringLiteral(" = m.") + c;
        backend.exec(QStringLiteral("update ordenes o set %1 from jsonb_populate_record(null::ordenes, ?::jsonb) m "
                                    "where o.id = ?::uuid")
                         .arg(asignaciones.join(", ")),
                     {fila, id});
    }

    Datos preparar(Caso caso) {
        if (const auto hecha = m_hechas.constFind(int(caso)); hecha != m_hechas.cend()) {
            ponerCargo(hecha->datos.orden.id, hecha->fila);
            return hecha->datos;
        }
        Datos d;
        d.company = backend.createCompany({.settingsColumns = {{"calculo_automatico_por_libras", true},
                                                               {"precio_por_libra", 2.5},
                                                               {"costo_envio", 10},
                                                               {"cobrar_fee_remesa", true},
                                                               {"tipo_fee_remesa", "porcentaje"},
                                                               {"porcentaje_fee_remesa", 3},
                                                               {"foto_entrega_obligatoria", false}}});
        if (caso == Caso::FeeFijo)
            backend.exec(QStringLiteral("update configuracion_envios set tipo_fee_remesa = 'fijo', fee_fijo_remesa = 5 "
                                        "where tenant_id = ?::uuid"),
                         {d.company.id});
        if (caso == Caso::RecogidaSucursal)
            backend.exec(QStringLiteral("update configuracion_envios set desestimar_cargo_envio_recogida = true "
                                        "where tenant_id = ?::uuid"),
                         {d.company.id});
        d.admin = backend.createUser(d.company, Rol::Administrador);
        d.courier = CourierData::createCourier(d.company, QStringLiteral("Carlos Repartidor"));
        QVariantMap columnas = kPaginas.contains(caso) ? QVariantMap{} : columnasDe(caso);
        columnas.insert("estado", "EN REPARTO");
        columnas.insert("repartidor_nombre", d.courier.nombre);
        columnas.insert("emisor_nombre", "Rosa Díaz");
        columnas.insert("destinatario_nombre", "Pedro Pérez");
        columnas.insert("direccion_destino", "Calle 23 #456");
        columnas.insert("fecha_creacion", QDateTime::currentDateTime().toString(Qt::ISODate));
        columnas.insert("fecha_entrega", QDateTime::currentDateTime().addDays(1).toString(Qt::ISODate));
        if (kPaginas.contains(caso)) {
            d.orden.id = hechaEnLasPaginas(d, caso);
            if (d.orden.id.isEmpty())
                return d;
            // Out for delivery with the company's courier, as the other orders.
            QStringList asignaciones;
            QVariantList valores;
            for (auto it = columnas.begin(); it != columnas.end(); ++it) {
                asignaciones << it.key() + QStringLiteral(" = ?");
                valores << it.value();
            }
            valores << d.orden.id;
            backend.exec(QStringLiteral("update ordenes set %1 where id = ?::uuid").arg(asignaciones.join(", ")),
                         valores);
            // The company charges another fee after the save: the order keeps the one it was charged.
            backend.exec(QStringLiteral("update configuracion_envios set porcentaje_fee_remesa = 5 "
                                        "where tenant_id = ?::uuid"),
                         {d.company.id});
        } else {
            d.orden = CourierData::insertOrden(d.company.id, columnas);
        }
        if (kAntes.contains(caso)) {
            // The earlier version's order as every migration from 1100 on left it: its columns of the charge.
            if (!ordenesDeAntes().ok) {
                qWarning().noquote() << ordenesDeAntes().problema;
                d.orden.id.clear();
                return d;
            }
            const QJsonObject migrada = ordenesDeAntes().migradas.value(int(caso));
            ponerCargo(d.orden.id, QString::fromUtf8(QJsonDocument(migrada).toJson(QJsonDocument::Compact)));
        }
        if (caso == Caso::SinMoneda)
            backend.exec(QStringLiteral("update ordenes set moneda = null where id = ?::uuid"), {d.orden.id});
        const auto [monto, moneda] = cobroDe(caso);
        d.solicitud = CourierData::insertRow("solicitudes_pago_repartidores", {{"tenant_id", d.company.id},
                                                                               {"repartidor_id", d.courier.usuarioId},
                                                                               {"repartidor_nombre", d.courier.nombre},
                                                                               {"monto", monto},
                                                                               {"moneda", moneda},
                                                                               {"estado", "PENDIENTE"},
                                                                               {"total_ordenes_entregadas", 1}});
        if (kPaginas.contains(caso)) {
            const QList<QVariantMap> fila = backend.query(
                QStringLiteral("select to_jsonb(o)::text as fila from ordenes o where id = ?::uuid"), {d.orden.id});
            if (!fila.isEmpty())
                m_hechas.insert(int(caso), {d, fila.first().value("fila").toString()});
        }
        return d;
    }

    // Every column of an order's charge and of what it is made of.
    static QStringList columnasDelCargo() {
        return {"peso",
                "items_adicionales",
                "recoger_en_sucursal",
                "precio_total_envio",
                "moneda_precio_total_envio",
                "moneda",
                "requiere_pago",
                "monto_cobrar",
                "pagado",
                "tiene_remesa",
                "cantidad_remesa",
                "moneda_remesa",
                "fee_remesa",
                "moneda_fee_remesa"};
    }

    // The orders of earlier versions, stored in a database of their own as those versions stored them (the schema
    // before 1100, a company with today's settings), then every migration from 1100 on applied to them: each row
    // before and after, by case. Made once.
    struct Antes {
        bool ok = false;
        QString problema;
        QMap<int, QJsonObject> guardadas;
        QMap<int, QJsonObject> migradas;
        QMap<int, QString> cargos; // `cargo_orden` of each, in that database
    };
    const Antes &ordenesDeAntes() {
        if (m_antes)
            return *m_antes;
        m_antes = std::make_unique<Antes>();
        Antes &a = *m_antes;
        BaseDeMigraciones base(QStringLiteral("antes_"));
        if (!base.ok()) {
            a.problema = QStringLiteral("no database of its own");
            return a;
        }
        QStringList antes;
        QStringList despues = BaseDeMigraciones::archivos(QStringLiteral("local/after-migrations"));
        for (const QString &m : BaseDeMigraciones::archivos(QStringLiteral("migrations")))
            (QFileInfo(m).fileName() < QLatin1String("1100") ? antes : despues) << m;
        std::sort(despues.begin(), despues.end(), [](const QString &x, const QString &y) {
            // The project's migrations in name order, then the local stand-ins that come after them.
            return std::pair(x.contains(QLatin1String("/local/")), QFileInfo(x).fileName()) <
                   std::pair(y.contains(QLatin1String("/local/")), QFileInfo(y).fileName());
        });
        const QStringList fallidas = base.aplicar(BaseDeMigraciones::archivos(QStringLiteral("local")) + antes);
        if (!fallidas.isEmpty()) {
            a.problema = QStringLiteral("the migrations before 1100 failed: ") + fallidas.join(", ");
            return a;
        }
        QString sql = QStringLiteral(
            "insert into public.tenants (id, nombre) values ('7a1e0000-0000-4000-8000-0000000000f1', 'De antes');\n"
            "insert into public.configuracion_envios (tenant_id, calculo_automatico_por_libras, precio_por_libra, "
            "costo_envio, cobrar_fee_remesa, tipo_fee_remesa, porcentaje_fee_remesa) values "
            "('7a1e0000-0000-4000-8000-0000000000f1', true, 2.5, 10, true, 'porcentaje', 3);\n");
        for (const Caso caso : kAntes) {
            const QVariantMap columnas = columnasDeAntes(caso);
            const QJsonObject fila = QJsonObject::fromVariantMap(columnas);
            QStringList nombres = columnas.keys();
            sql += QStringLiteral("insert into public.ordenes (tenant_id, estado, descripcion, %1) select "
                                  "'7a1e0000-0000-4000-8000-0000000000f1', 'EN REPARTO', '%2', %1 from "
                                  "jsonb_populate_record(null::public.ordenes, '%3'::jsonb);\n")
                       .arg(nombres.join(", "), QString::number(int(caso)),
                            QString::fromUtf8(QJsonDocument(fila).toJson(QJsonDocument::Compact)));
        }
        const auto leer = [&base](const QString &consulta) {
            QString salida;
            QMap<int, QJsonObject> out;
            if (!base.psql({QStringLiteral("-c"), consulta}, &salida))
                return out;
            const QJsonObject todas = QJsonDocument::fromJson(salida.trimmed().toUtf8()).object();
            for (auto it = todas.begin(); it != todas.end(); ++it)
                out.insert(it.key().toInt(), it.value().toObject());
            return out;
        };
        if (!base.psql({QStringLiteral("-1"), QStringLiteral("-c"), sql})) {
            a.problema = QStringLiteral("the earlier versions' orders were not stored");
            return a;
        }
        const QString filas = QStringLiteral("select json_object_agg(descripcion, row_to_json(o)) from ordenes o");
        a.guardadas = leer(filas);
        const QStringList fallidasDespues = base.aplicar(despues);
        if (!fallidasDespues.isEmpty()) {
            a.problema = QStringLiteral("the migrations from 1100 on failed: ") + fallidasDespues.join(", ");
            return a;
        }
        a.migradas = leer(filas);
        const QMap<int, QJsonObject> cargos =
            leer(QStringLiteral("select json_object_agg(o.descripcion, json_build_object('c', public.cargo_orden(o, "
                                "c))) from ordenes o left join configuracion_envios c on c.tenant_id = o.tenant_id"));
        for (auto it = cargos.begin(); it != cargos.end(); ++it) {
            QStringList partes;
            const QJsonObject c = it.value().value(QStringLiteral("c")).toObject();
            for (auto p = c.begin(); p != c.end(); ++p)
                partes << MonedaDe::texto(Money::fromDouble(p.value().toDouble()), p.key());
            a.cargos.insert(it.key(), partes.join(QStringLiteral(" + ")));
        }
        a.ok = a.guardadas.size() == kAntes.size() && a.migradas.size() == kAntes.size();
        if (!a.ok)
            a.problema = QStringLiteral("the orders were not read back");
        return a;
    }
    std::unique_ptr<Antes> m_antes;

    // An order made on the real pages, as the case says: its id (none when a page did not do its part).
    QString hechaEnLasPaginas(const Datos &d, Caso caso) {
        using namespace OrdenFormDriver;
        backend.exec(QStringLiteral("insert into emisores (tenant_id, nombre, telefono) values (?::uuid, 'Rosa Díaz', "
                                    "'3055550100')"),
                     {d.company.id});
        backend.exec(QStringLiteral("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, "
                                    "municipio) values (?::uuid, 'Pedro Pérez', '+5352345678', 'Calle 23 #456', "
                                    "'Granma', 'Bayamo')"),
                     {d.company.id});
        comoEscritorio();
        if (!signInClient(d.admin.email, d.admin.password))
            return {};
        const auto unaOrden = [this, &d]() -> QJsonObject {
            const auto filas = backend.query(
                QStringLiteral("select row_to_json(o)::text as j from ordenes o where tenant_id = ?::uuid"),
                {d.company.id});
            return filas.size() == 1 ? QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object()
                                     : QJsonObject();
        };
        {
            OrdenPaginasRig::Abierta a =
                OrdenPaginasRig::abrirCrear(QStringLiteral("Rosa Díaz"), QStringLiteral("Pedro Pérez"), "8");
            if (!a.page)
                return {};
            OrdenPaginasRig::remesa(a, QStringLiteral("100"));
            if (caso == Caso::PaginaRemesaCup)
                tocar(a.remesa->cup());
            // The courier collects on delivery what the page leaves the amount to: the price.
            if (caso == Caso::PaginaRemesaUsd)
                OrdenPaginasRig::conPago(a);
            tocar(a.guardar);
            if (!QTest::qWaitFor([&a] { return a.resultado->has_value(); }, kEsperaLarga))
                return {};
        }
        if (caso == Caso::PaginaRemesaCambiada) {
            OrdenPaginasRig::Abierta e = OrdenPaginasRig::abrirEditar(unaOrden());
            if (!e.page)
                return {};
            OrdenPaginasRig::remesa(e, QStringLiteral("200"));
            tocar(e.guardar);
            if (!QTest::qWaitFor([&e] { return e.resultado->has_value(); }, kEsperaLarga))
                return {};
        }
        return unaOrden().value(QStringLiteral("id")).toString();
    }

    Orden orden(const Datos &d) const {
        const auto filas = backend.query(
            QStringLiteral("select row_to_json(o)::text as j from ordenes o where id = ?::uuid"), {d.orden.id});
        if (filas.isEmpty())
            return {};
        return Orden::fromJson(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object());
    }

    // The administrator accepts the courier's request (the backend writes his notice), and with `nomina` sends its
    // money in a payroll run.
    bool decidir(const Datos &d, bool nomina) {
        if (!signInClient(d.admin.email, d.admin.password))
            return false;
        const QDateTime ahora = QDateTime::currentDateTime();
        if (!awaitTask(PagosRepartidoresService::aceptar(d.solicitud, std::nullopt, std::nullopt, ahora)).ok())
            return false;
        return !nomina || awaitTask(PagosRepartidoresService::ejecutarNomina({d.solicitud}, ahora)).ok();
    }

    static void comoEscritorio() { prepararEscritorio(); }

    void comoTelefono(const Datos &d) {
        setAppForm(AppForm::Phone);
        FakeCredentialStore::install();
        FakeUrlOpener::install();
        QString problema;
        if (!freshBackendClient(&problema))
            qWarning("%s", qPrintable(problema));
        device->attach();
        device->setOnline(true);
        if (!signInClient(d.courier.email, d.courier.password))
            qWarning("the courier could not sign in");
    }

    ReciboPrintModal *abrirRecibo(const Datos &d, QWidget *host) const {
        auto *modal = new ReciboPrintModal(orden(d), host);
        modal->show();
        if (!QTest::qWaitFor([modal] { return !modal->cargando() && modal->preciosCargados(); }, kEsperaLarga))
            qWarning("the receipt dialog did not finish loading");
        return modal;
    }

    HistorialTransaccionesRemesasScreen *abrirReporte(AppHarness &app) {
        app.window()->resize(1366, 900);
        auto *page = new HistorialTransaccionesRemesasScreen;
        QSignalSpy precios(page, &HistorialTransaccionesRemesasScreen::preciosCargados);
        app.start(page);
        app.window()->show();
        if (!QTest::qWaitFor([page] { return page->cargado(); }, kEsperaLarga) ||
            !(precios.size() > 0 || precios.wait(kEsperaLarga)))
            return nullptr;
        return page;
    }

    // What a reader of `lugar` sees of the case's order, as one text.
    QString leer(Lugar lugar, Caso caso) {
        Datos d = preparar(caso);
        if (d.orden.id.isEmpty())
            return QStringLiteral("<the order was not made>");
        switch (lugar) {
        case Lugar::ReciboVistaPrevia: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            QWidget host;
            host.resize(900, 800);
            host.show();
            ReciboPrintModal *modal = abrirRecibo(d, &host);
            // Layouts are redone from posted events: the picture after them, what is read does not wait on them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            Pictures::keep(modal->vistaPrevia(), QStringLiteral("montos-recibo-%1").arg(int(caso)));
            return modal->vistaPrevia()->texts().join(u'\n');
        }
        case Lugar::ReciboPagina: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            QWidget host;
            ReciboPrintModal *modal = abrirRecibo(d, &host);
            // What "Imprimir Recibo" draws: the page of the dialog's content.
            const QByteArray pdf = ReciboDocumento::pdf(modal->contenido());
            Pictures::keep(PdfTools::render(pdf, 100), QStringLiteral("montos-recibo-pagina-%1").arg(int(caso)));
            return PdfTools::text(pdf).simplified();
        }
        case Lugar::VistaOrden: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1000, 900);
            app.start(new QWidget);
            auto *page = new VerOrdenScreen(orden(d));
            app.navigator()->push(page, Transition::None);
            if (!QTest::qWaitFor([page] { return !page->cargando(); }, kEsperaLarga))
                return QStringLiteral("<la vista de la orden no cargó>");
            return todoLoQueMuestra(page);
        }
        case Lugar::EditarOrden: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.start(new QWidget);
            auto *page = qobject_cast<EditarOrdenScreen *>(
                PageRegistry::createForOrden(OrdenPageId::EditarOrdenScreen, orden(d)));
            if (!page)
                return QStringLiteral("<sin página>");
            QSignalSpy config(page, &EditarOrdenScreen::configuracionCargada);
            app.navigator()->push(new SharedLayout(page, QStringLiteral("ordenes")), Transition::None);
            if (!(config.size() > 0 || config.wait(kEsperaLarga)) ||
                !QTest::qWaitFor([page] { return !page->estado()->cargando; }, kEsperaLarga))
                return QStringLiteral("<la edición no cargó>");
            // The price box as the user reads it: the amount and the currency chosen under it.
            SeccionPago *pago = page->seccionPago();
            return QStringLiteral("Precio: ") + pago->precio()->text() + QLatin1Char(' ') +
                   (pago->usd()->isChecked() ? pago->usd()->text() : pago->cup()->text());
        }
        case Lugar::TablaOrdenes: {
            // The collection total adds what was collected of paid orders.
            backend.exec(QStringLiteral("update ordenes set pagado = true where id = ?::uuid"), {d.orden.id});
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1600, 900);
            auto *page = new OrdenesTableScreen;
            QSignalSpy recaudacion(page, &OrdenesTableScreen::recaudacionActualizada);
            app.start(page);
            if (!(recaudacion.size() > 0 || recaudacion.wait(kEsperaLarga)))
                return QStringLiteral("<sin recaudación>");
            return page->findChild<QLabel *>(QStringLiteral("recaudacionTotal"))->text();
        }
        case Lugar::ReporteTarjetas:
        case Lugar::ReporteCifras:
        case Lugar::ReporteCopia: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            HistorialTransaccionesRemesasScreen *page = abrirReporte(app);
            if (!page)
                return QStringLiteral("<el reporte no cargó>");
            if (lugar == Lugar::ReporteTarjetas) {
                QStringList tarjetas;
                for (ModeloTarjetas *m : {page->modeloTransacciones(), page->modeloRemesas()})
                    for (int i = 0; i < m->rowCount(); ++i)
                        tarjetas << m->index(i).data().toString();
                return tarjetas.join(u'\n');
            }
            if (lugar == Lugar::ReporteCifras)
                return Ui::visibleTexts(page).join(u'\n');
            // The print action copies the open tab's list: both tabs.
            QStringList copias;
            for (int pestana : {0, 1}) {
                page->pestanas()->setCurrentIndex(pestana);
                QApplication::clipboard()->clear();
                QTest::mouseClick(page->botonImprimir(), Qt::LeftButton);
                copias << QApplication::clipboard()->text();
            }
            return copias.join(u'\n');
        }
        case Lugar::DetalleRepartidor: {
            comoTelefono(d);
            AppHarness app;
            app.start(new QWidget);
            auto *page = new DetalleOrdenScreen(orden(d));
            app.navigator()->push(page, Transition::None);
            if (!QTest::qWaitFor([page] { return page->recargasTerminadas() >= 1; }, kEsperaLarga))
                return QStringLiteral("<el detalle no cargó>");
            QString texto = todoLoQueMuestra(page);
            // The first check of a delivery names what the courier hands over or collects.
            if (!Probe::pressWhenEnabled(page, QStringLiteral("Marcar Entregado")))
                return texto + QStringLiteral("\n<sin entrega>");
            QDialog *dialogo = nullptr;
            const bool abierto = QTest::qWaitFor(
                [&] {
                    for (const char *titulo : {"Confirmar Entrega de Remesa", "Confirmar Cobro", "Confirmar Entrega"})
                        if ((dialogo = Ui::dialog(QString::fromUtf8(titulo))))
                            return true;
                    return false;
                },
                kEsperaLarga);
            if (!abierto)
                return texto + QStringLiteral("\n<sin diálogo>");
            texto += QStringLiteral("\n") + Ui::visibleTexts(dialogo).join(u'\n');
            Ui::click(dialogo, QStringLiteral("Cancelar"));
            return texto;
        }
        case Lugar::TableroRepartidor: {
            comoTelefono(d);
            AppHarness app;
            auto *board = CourierUi::openBoard(app);
            if (!QTest::qWaitFor([&] { return board->arranqueCompleto() && board->modelo()->filaDe(d.orden.id) >= 0; },
                                 kEsperaLarga))
                return QStringLiteral("<el tablero no cargó>");
            QString texto = board->modelo()->tarjeta(board->modelo()->filaDe(d.orden.id)).textos().join(u'\n');
            // With something to hand over or collect, "Marcar Entregado" lists it.
            if (caso == Caso::SinPrecioCUP)
                return texto;
            const int fila = board->modelo()->filaDe(d.orden.id);
            board->lista()->scrollTo(board->modelo()->index(fila), QAbstractItemView::PositionAtTop);
            QCoreApplication::processEvents();
            const QRect r = board->rectBotonAccion(d.orden.id);
            if (r.isEmpty())
                return texto + QStringLiteral("\n<sin botón>");
            QTest::mouseClick(board->lista()->viewport(), Qt::LeftButton, {}, r.center());
            QDialog *dialogo = Probe::waitDialog(QStringLiteral("No se puede entregar"));
            if (!dialogo)
                return texto + QStringLiteral("\n<sin pendientes>");
            texto += QStringLiteral("\n") + Ui::visibleTexts(dialogo).join(u'\n');
            Ui::click(dialogo, QStringLiteral("Cerrar"));
            return texto;
        }
        case Lugar::PerfilRepartidor: {
            // The order was delivered this week and its request accepted, its money not sent yet.
            backend.exec(QStringLiteral("update ordenes set estado = 'ENTREGADO', fecha_entrega = localtimestamp "
                                        "where id = ?::uuid"),
                         {d.orden.id});
            if (!decidir(d, false))
                return QStringLiteral("<sin decisión>");
            comoTelefono(d);
            AppHarness app;
            auto *page = new RepartidorPerfilScreen;
            CourierUi::openOver(app, page);
            if (!QTest::qWaitFor([page] { return page->cargasTerminadas() > 0 && !page->cargando(); }, kEsperaLarga))
                return QStringLiteral("<el perfil no cargó>");
            return todoLoQueMuestra(page);
        }
        case Lugar::AvisosRepartidor: {
            if (!decidir(d, false))
                return QStringLiteral("<sin decisión>");
            comoTelefono(d);
            AppHarness app;
            auto *page = new NotificacionesRepartidorScreen;
            CourierUi::openOver(app, page);
            if (!QTest::qWaitFor([page] { return page->cargasTerminadas() > 0 && !page->pagos().isEmpty(); },
                                 kEsperaLarga))
                return QStringLiteral("<sin avisos de pago>");
            QStringList textos;
            for (int i = 0; i < page->lista(1)->count(); ++i)
                textos << page->lista(1)->item(i)->text();
            return textos.join(u'\n');
        }
        case Lugar::AvisosCliente: {
            // The sender on file, and the recipient's phone on the order: whom its notices go to.
            backend.exec(QStringLiteral("insert into emisores (tenant_id, nombre, email) values (?::uuid, ?, ?)"),
                         {d.company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@emisor.test")});
            backend.exec(QStringLiteral("update ordenes set telefono_destinatario = '+5355512345' where id = ?::uuid"),
                         {d.orden.id});
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            const Orden o = orden(d);
            const auto correo =
                awaitTask(EmailService::enviarEmailOrdenEnReparto(o, QStringLiteral("rosa@emisor.test"), d.company.id),
                          kEsperaLarga);
            const auto whatsapp = awaitTask(
                WhatsAppService::enviarWhatsAppOrdenEnReparto(o, QStringLiteral("+5355512345"), true, d.company.id),
                kEsperaLarga);
            if (!correo.ok() || !correo.value.value_or(false) || !whatsapp.ok() || !whatsapp.value.value_or(false))
                return QStringLiteral("<sin avisos al cliente>");
            QStringList textos;
            for (const char *canal : {"mail:en_reparto", "whatsapp:en_reparto"})
                for (const QJsonObject &m : backend.deliveredMails(QString::fromUtf8(canal), d.company.id)) {
                    const QJsonObject payload = m.value(QStringLiteral("payload")).toObject();
                    textos << payload.value(QStringLiteral("texto")).toString()
                           << payload.value(QStringLiteral("html")).toString();
                }
            return textos.join(u'\n');
        }
        case Lugar::PagosSolicitudes: {
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1366, 900);
            auto *page = new PagosRepartidoresScreen;
            QSignalSpy cargadas(page, &PagosRepartidoresScreen::solicitudesCargadas);
            app.start(page);
            if (!(cargadas.size() > 0 || cargadas.wait(kEsperaLarga)) ||
                !QTest::qWaitFor([page] { return !page->cargando(); }, kEsperaLarga))
                return QStringLiteral("<los pagos no cargaron>");
            QString texto = todoLoQueMuestra(page);
            // What "Aceptar" asks the administrator to confirm.
            const std::optional<int> filaSolicitud = page->filaPendiente(d.solicitud);
            const QRect boton =
                filaSolicitud ? page->vistaPendientes()->rectBoton(*filaSolicitud, TarjetasPago::kAceptar) : QRect();
            if (boton.isEmpty())
                return texto + QStringLiteral("\n<sin botón Aceptar>");
            QTest::mouseClick(page->vistaPendientes()->viewport(), Qt::LeftButton, {}, boton.center());
            QDialog *dialogo = nullptr;
            if (!QTest::qWaitFor(
                    [&] {
                        for (QWidget *w : QApplication::topLevelWidgets())
                            if (w->objectName() == QStringLiteral("dialogoAceptarPago") && w->isVisible())
                                dialogo = qobject_cast<QDialog *>(w);
                        return dialogo != nullptr;
                    },
                    kEsperaLarga))
                return texto + QStringLiteral("\n<sin diálogo de aceptar>");
            texto += QStringLiteral("\n") + Ui::visibleTexts(dialogo).join(u'\n');
            Ui::click(dialogo, QStringLiteral("Cancelar"));
            return texto;
        }
        case Lugar::Nominas: {
            if (!decidir(d, true))
                return QStringLiteral("<sin nómina>");
            comoEscritorio();
            if (!signInClient(d.admin.email, d.admin.password))
                return QStringLiteral("<sin sesión>");
            AppHarness app;
            app.window()->resize(1366, 900);
            auto *lista = new NominasPagoScreen(d.company.id);
            QSignalSpy cargadas(lista, &NominasPagoScreen::nominasCargadas);
            app.start(lista);
            if (!(cargadas.size() > 0 || cargadas.wait(kEsperaLarga)))
                return QStringLiteral("<las nóminas no cargaron>");
            QString texto = todoLoQueMuestra(lista);
            const auto filas = backend.query(QStringLiteral("select row_to_json(n)::text as j from nominas_pago n "
                                                            "where tenant_id = ?::uuid"),
                                             {d.company.id});
            if (filas.size() != 1)
                return texto + QStringLiteral("\n<nóminas: %1>").arg(filas.size());
            auto *detalle =
                new DetalleNominaScreen(QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object());
            app.navigator()->push(detalle, Transition::None);
            return texto + QStringLiteral("\n") + todoLoQueMuestra(detalle);
        }
        case Lugar::Consola: {
            comoEscritorio();
            ConsolaRig::entrarComoPlataforma();
            ConsolaRig::Consola c = ConsolaRig::abrir();
            QStringList textos;
            for (const auto &mini :
                 TarjetaEmpresaDelegate::miniStats(c.page->modelo()->stats(d.company.id), c.page->modelo()->mes()))
                textos << mini.etiqueta + QStringLiteral(": ") + mini.valor;
            return textos.join(u'\n');
        }
        }
        return {};
    }

    static void fila(Caso caso, Lugar lugar, const char *nombre, const QStringList &muestra,
                     const QStringList &noMuestra) {
        QTest::newRow(nombre) << caso << lugar << muestra << noMuestra;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        QVERIFY(PdfTools::missingTools().isEmpty());
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
    }

    void amountsCarryTheirCurrency_data() {
        QTest::addColumn<Caso>("caso");
        QTest::addColumn<Lugar>("lugar");
        QTest::addColumn<QStringList>("muestra");
        QTest::addColumn<QStringList>("noMuestra");
        using enum Caso;
        using enum Lugar;
        // Today's dollar figures of an order stored in pesos, and today's total labelled with the wrong currency.
        const QStringList cupMalos{"USD", "$30.00", "DESGLOSE DE PRECIOS"};
        const QStringList usdMalos{"CUP", "$30.00", "DESGLOSE DE PRECIOS"};
        // The dollar lines' sum under the order's pesos (#1012 printed "PRECIO TOTAL: $25.00 CUP").
        const QStringList sinPrecioMalos{"CUP", "$25.00 + ", "MONTO A COBRAR"};
        // A remittance in pesos labelled dollars, added to dollar lines, charged again beside the price that holds
        // it, or charged a fee the order does not keep.
        const QStringList remesaMalos{"$100.00 USD", "$128.00", "$125.00", "$650.00 USD",
                                      "USD",         "$750.00", "$753.00", "Fee remesa"};

        fila(CobradaCUP, ReciboVistaPrevia, "CUP: receipt preview", {"PRECIO TOTAL:", "$500.00 CUP", "MONTO A COBRAR:"},
             cupMalos);
        fila(CobradaUSD, ReciboVistaPrevia, "USD: receipt preview", {"PRECIO TOTAL:", "$70.00 USD", "MONTO A COBRAR:"},
             usdMalos);
        fila(SinPrecioCUP, ReciboVistaPrevia, "no price: receipt preview",
             {"DESGLOSE DE PRECIOS", "6 LB a $2.50 USD", "$15.00 USD", "Entrega / Delivery", "$10.00 USD",
              "PRECIO TOTAL:", "$25.00 USD"},
             sinPrecioMalos);
        fila(ConRemesa, ReciboVistaPrevia, "remittance: receipt preview",
             {"DESGLOSE DE PRECIOS", "Envío", "$550.00 CUP", "Remesa", "$100.00 CUP", "PRECIO TOTAL:", "$650.00 CUP",
              "Remesa Enviada", "El cliente envió $100.00 CUP a Pedro Pérez"},
             remesaMalos);

        fila(CobradaCUP, ReciboPagina, "CUP: receipt page",
             {"PRECIO TOTAL: $500.00 CUP", "MONTO A COBRAR: $500.00 CUP"}, cupMalos);
        fila(CobradaUSD, ReciboPagina, "USD: receipt page", {"PRECIO TOTAL: $70.00 USD", "MONTO A COBRAR: $70.00 USD"},
             usdMalos);
        fila(SinPrecioCUP, ReciboPagina, "no price: receipt page",
             {"DESGLOSE DE PRECIOS", "6 LB a $2.50 USD $15.00 USD", "Entrega / Delivery $10.00 USD",
              "PRECIO TOTAL: $25.00 USD"},
             sinPrecioMalos);
        fila(ConRemesa, ReciboPagina, "remittance: receipt page",
             {"Envío $550.00 CUP", "Remesa $100.00 CUP", "PRECIO TOTAL: $650.00 CUP",
              "El cliente envió $100.00 CUP a Pedro Pérez"},
             remesaMalos);

        fila(CobradaCUP, VistaOrden, "CUP: order view", {"$ 500.00 CUP", "Pesos Cubanos (CUP)"}, {"USD"});
        fila(CobradaUSD, VistaOrden, "USD: order view", {"$ 70.00 USD", "Dólares (USD)"}, {"CUP"});
        // What its receipt prints (the view read "$ 0.00 CUP" where the receipt printed "$25.00 USD").
        fila(SinPrecioCUP, VistaOrden, "no price: order view", {"Precio Total Cobrado:", "$ 25.00 USD"},
             {"CUP", "0.00"});
        fila(ConRemesa, VistaOrden, "remittance: order view",
             {"$ 650.00 CUP", "$100.00 CUP", "La remesa está incluida en el precio total cobrado."},
             {"USD", "750.00", "753.00", "Fee de remesa"});

        // Opening the edit page changes no stored price; one without a stored price is priced as it opens.
        fila(CobradaCUP, EditarOrden, "CUP: edit page", {"Precio: 500.0 CUP"}, {"USD", "30.00"});
        fila(CobradaUSD, EditarOrden, "USD: edit page", {"Precio: 70.0 USD"}, {"CUP", "30.00"});
        fila(SinPrecioCUP, EditarOrden, "no price: edit page", {"Precio: 25.00 USD"}, {"CUP"});
        fila(ConRemesa, EditarOrden, "remittance: edit page", {"Precio: 650.0 CUP"}, {"USD", "128.00"});

        // What was collected of paid orders, per currency. (Further down, a dollar order's rows look for its own
        // amounts labelled CUP: a page's total of nothing reads "$0.00 CUP", zero in the currency a missing one
        // counts as, never without a currency.)
        fila(CobradaCUP, TablaOrdenes, "CUP: orders table", {"$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, TablaOrdenes, "USD: orders table", {"$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, TablaOrdenes, "no price: orders table", {"$0.00 CUP"}, {"USD"});
        fila(ConRemesa, TablaOrdenes, "remittance: orders table", {"$650.00 CUP"}, {"USD"});
        // A missing `moneda` is pesos, as every reader takes it, in the backend's total too.
        fila(SinMoneda, TablaOrdenes, "no currency: orders table", {"$300.00 CUP"}, {"USD"});

        // The report's cards: the order's total, the parts of it today's settings make (the settings' dollars,
        // shown only when they make that total, as the receipt prints its breakdown), the remittance's pesos and
        // the list's totals; the remittance's own card and total.
        fila(CobradaCUP, ReporteTarjetas, "CUP: report cards", {"Total: $500.00 CUP", "Precio Total: $500.00 CUP"},
             {"Libras/Items", "Envío:", "$500.00 USD"});
        fila(CobradaUSD, ReporteTarjetas, "USD: report cards", {"Total: $70.00 USD", "Precio Total: $70.00 USD"},
             {"CUP", "Libras/Items", "Envío:"});
        fila(SinPrecioCUP, ReporteTarjetas, "no price: report cards",
             {"Total: $25.00 USD", "Libras/Items: $15.00 USD", "Envío: $10.00 USD", "Precio Total: $25.00 USD"},
             {"CUP"});
        fila(ConRemesa, ReporteTarjetas, "remittance: report cards",
             {"Total: $650.00 CUP", "Precio del envío: $550.00 CUP", "Remesa: $100.00 CUP", "Precio Total: $650.00 CUP",
              "Total Remesas: $100.00 CUP", "Total: $100.00 CUP"},
             {"Libras/Items", "Envío:", "$100.00 USD", "$750.00", "$753.00", "Fee remesa", "USD"});

        fila(CobradaCUP, ReporteCifras, "CUP: report figures", {"$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, ReporteCifras, "USD: report figures", {"$70.00 USD"}, {"70.00 CUP"});
        fila(SinPrecioCUP, ReporteCifras, "no price: report figures", {"$25.00 USD"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, ReporteCifras, "remittance: report figures", {"$650.00 CUP", "$100.00 CUP"},
             {"USD", "$750.00", "$753.00"});

        fila(CobradaCUP, ReporteCopia, "CUP: report copies", {"Total: $500.00 CUP", "$500.00 CUP Rosa Díaz"}, {"USD"});
        fila(CobradaUSD, ReporteCopia, "USD: report copies", {"Total: $70.00 USD", "$70.00 USD Rosa Díaz"},
             {"70.00 CUP"});
        fila(SinPrecioCUP, ReporteCopia, "no price: report copies", {"Total: $25.00 USD", "$25.00 USD Rosa Díaz"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, ReporteCopia, "remittance: report copies",
             {"Total: $650.00 CUP", "$650.00 CUP Rosa Díaz", "Total: $100.00 CUP", "$100.00 CUP Rosa Díaz"},
             {"USD", "$753.00"});

        // The courier's order detail and the first check of its delivery.
        fila(CobradaCUP, DetalleRepartidor, "CUP: courier's order", {"$ 500.00 CUP", "$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, DetalleRepartidor, "USD: courier's order", {"$ 70.00 USD", "$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, DetalleRepartidor, "no price: courier's order", {"Confirmar Entrega"}, {"USD", "$25.00"});
        fila(ConRemesa, DetalleRepartidor, "remittance: courier's order",
             {"Remesa a Entregar", "$100.00 CUP", "Confirmar Entrega de Remesa"}, {"USD"});

        // The board's card and what "Marcar Entregado" says is missing.
        fila(CobradaCUP, TableroRepartidor, "CUP: courier's board",
             {"Cobrar: $ 500.00 CUP", "Falta cobrar $500.00 CUP"}, {"USD"});
        fila(CobradaUSD, TableroRepartidor, "USD: courier's board", {"Cobrar: $ 70.00 USD", "Falta cobrar $70.00 USD"},
             {"CUP"});
        fila(SinPrecioCUP, TableroRepartidor, "no price: courier's board", {"Pedro Pérez"}, {"Cobrar", "$"});
        fila(ConRemesa, TableroRepartidor, "remittance: courier's board", {"Debes entregar remesa de $100.00 CUP"},
             {"USD"});

        // The courier's balance (the accepted request), his week's remittances and his payment history.
        fila(CobradaCUP, PerfilRepartidor, "CUP: courier's profile", {"Saldo 500.00 CUP", "$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, PerfilRepartidor, "USD: courier's profile", {"Saldo 70.00 USD", "$70.00 USD"}, {"70.00 CUP"});
        fila(SinPrecioCUP, PerfilRepartidor, "no price: courier's profile", {"Saldo 25.00 USD", "$25.00 USD"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, PerfilRepartidor, "remittance: courier's profile",
             {"Saldo 650.00 CUP", "$650.00 CUP", "$100.00 CUP"}, {"USD", "$750.00"});

        // The notice the backend wrote when the request was accepted.
        fila(CobradaCUP, AvisosRepartidor, "CUP: courier's notices", {"CUP500.00", "500.00 CUP"}, {"USD", "$500"});
        fila(CobradaUSD, AvisosRepartidor, "USD: courier's notices", {"$70.00", "$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, AvisosRepartidor, "no price: courier's notices", {"$25.00 USD"}, {"CUP"});
        fila(ConRemesa, AvisosRepartidor, "remittance: courier's notices", {"650.00 CUP"}, {"USD"});

        // The customer's notices tell where the parcel is, never what it cost: no figure to mislabel.
        fila(CobradaCUP, AvisosCliente, "CUP: customer's notices", {"Pedro Pérez", "salió a reparto"}, {"$", "CUP"});
        fila(CobradaUSD, AvisosCliente, "USD: customer's notices", {"Pedro Pérez", "salió a reparto"}, {"$", "USD"});
        fila(SinPrecioCUP, AvisosCliente, "no price: customer's notices", {"Pedro Pérez", "salió a reparto"},
             {"$", "CUP", "USD"});
        fila(ConRemesa, AvisosCliente, "remittance: customer's notices", {"Pedro Pérez", "salió a reparto"},
             {"$", "CUP"});

        // The request's card and what "Aceptar" asks to confirm.
        fila(CobradaCUP, PagosSolicitudes, "CUP: payments page", {"$500.00 CUP", "Monto: $500.00 CUP"}, {"USD"});
        fila(CobradaUSD, PagosSolicitudes, "USD: payments page", {"$70.00 USD", "Monto: $70.00 USD"}, {"70.00 CUP"});
        fila(SinPrecioCUP, PagosSolicitudes, "no price: payments page", {"$25.00 USD", "Monto: $25.00 USD"},
             {"25.00 CUP", "15.00 CUP", "10.00 CUP"});
        fila(ConRemesa, PagosSolicitudes, "remittance: payments page", {"$650.00 CUP", "Monto: $650.00 CUP"}, {"USD"});

        // The payroll record's card (its currency under the amount) and its detail.
        fila(CobradaCUP, Nominas, "CUP: payroll", {"$500.00", "CUP", "$500.00 CUP"}, {"USD"});
        fila(CobradaUSD, Nominas, "USD: payroll", {"$70.00", "USD", "$70.00 USD"}, {"CUP"});
        fila(SinPrecioCUP, Nominas, "no price: payroll", {"$25.00", "USD", "$25.00 USD"}, {"CUP"});
        fila(ConRemesa, Nominas, "remittance: payroll", {"$650.00", "CUP", "$650.00 CUP"}, {"USD"});

        // The platform console's money of the month: stored prices and remittances, each in its currency.
        fila(CobradaCUP, Consola, "CUP: console", {"Dinero Órdenes (Mes): $500.00 CUP"}, {"USD"});
        fila(CobradaUSD, Consola, "USD: console", {"Dinero Órdenes (Mes): $70.00 USD"}, {"70.00 CUP"});
        // An order without a stored price is charged its settings' lines here too (it counted as "$0.00 CUP").
        fila(SinPrecioCUP, Consola, "no price: console", {"Dinero Órdenes (Mes): $25.00 USD"},
             {"Dinero Órdenes (Mes): $0.00"});
        fila(ConRemesa, Consola, "remittance: console",
             {"Dinero Órdenes (Mes): $650.00 CUP", "Dinero Remesas (Mes): $100.00 CUP"}, {"USD", "$753.00"});
        // A remittance in pesos of its own, on an order collected in dollars: pesos here too.
        fila(RemesaCupCobroUsd, Consola, "peso remittance collected in USD: console",
             {"Dinero Remesas (Mes): $100.00 CUP"}, {"$100.00 USD"});

        // What the sender pays, per currency, the same on every reader: the price with what is counted in its
        // currency inside it, the rest beside it in its own. Before, a dollar remittance without a stored price was
        // 128 USD on the receipt and 25 USD in the report; a peso remittance's fee was charged nowhere; a fixed fee
        // (dollars) went uncounted beside pesos; a stored 0 was read as a price of 0 by the order view; then every
        // stored remittance was charged again beside the price that held it, with today's fee.
        struct Cifras {
            Caso caso;
            const char *nombre;
            QStringList total;  // the receipt's total lines, the console's figures
            QStringList lineas; // the receipt's lines as the page prints them
            QString vista;      // the order view's figure, a line per currency
            QStringList remesa; // what the order view's remittance box says
            QString reporte;    // the report card's total
            QStringList malos;
            QString editar = {};         // the edit page's price box ("": not read here)
            QString tabla = {};          // the orders table's collection once the order is paid ("": not read)
            QStringList repartidor = {}; // the courier's order: what he collects and hands over ({}: not read)
        };
        const QList<Cifras> cifras{
            {RemesaUsdSinPrecio,
             "USD remittance, no price",
             {"$125.00 USD"},
             {"6 LB a $2.50 USD $15.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 USD"},
             "$ 125.00 USD",
             {"$100.00 USD"},
             "Total: $125.00 USD",
             {"CUP", "$128.00", "Fee remesa", "Fee de remesa"}},
            // The fee kept with it, not today's 3 %.
            {RemesaCupPrecioUsd,
             "CUP remittance, USD price",
             {"$30.00 USD", "$102.00 CUP"},
             {"8 LB a $2.50 USD $20.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 CUP",
              "Fee remesa $2.00 CUP"},
             "$ 30.00 USD\n$ 102.00 CUP",
             {"Fee de remesa", "$2.00 CUP", "La remesa y su fee se cobran aparte del precio del envío."},
             "Total: $30.00 USD + $102.00 CUP",
             {"$133.00", "$132.00", "$130.00", "$103.00", "$3.00", "$100.00 USD", "$2.00 USD", "(3.0%)"}},
            {FeeFijo,
             "fixed fee",
             {"$650.00 CUP", "$5.00 USD"},
             {"Envío $550.00 CUP", "Remesa $100.00 CUP", "Fee remesa $5.00 USD"},
             "$ 650.00 CUP\n$ 5.00 USD",
             {"Fee de remesa", "$5.00 USD",
              "La remesa está incluida en el precio total cobrado; su fee se cobra aparte."},
             "Total: $650.00 CUP + $5.00 USD",
             {"$655.00", "$750.00", "$5.00 CUP", "$100.00 USD"}},
            {PrecioCero,
             "stored price 0",
             {"$25.00 USD"},
             {"6 LB a $2.50 USD $15.00 USD", "Entrega / Delivery $10.00 USD"},
             "$ 25.00 USD",
             {},
             "Total: $25.00 USD",
             {"$0.00 USD", "$ 0.00"}},
            // The delivery waived, as the receipt prints it: no "Entrega / Delivery" line in the report either.
            {RecogidaSucursal,
             "branch pickup",
             {"$20.00 USD"},
             {"8 LB a $2.50 USD $20.00 USD"},
             "$ 20.00 USD",
             {},
             "Total: $20.00 USD",
             {"Entrega / Delivery", "$30.00", "$10.00", "Envío:"}},
            {RemesaCupCobroUsd,
             "peso remittance collected in USD",
             {"$30.00 USD", "$103.00 CUP"},
             {"8 LB a $2.50 USD $20.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 CUP",
              "Fee remesa (3.0%) $3.00 CUP"},
             "$ 30.00 USD\n$ 103.00 CUP",
             {"Fee de remesa", "$3.00 CUP"},
             "Total: $30.00 USD + $103.00 CUP",
             {"$133.00", "$100.00 USD", "$3.00 USD"}},

            // Stored by earlier versions, read after every migration: each charges what its row says, a stored
            // price holding what is counted in its currency; no fee where none was kept. With the earlier mend the
            // first read 232 USD, the second lost its typed price to 25 USD (and a fee it never charged), the third
            // and fourth charged today's fee (103 CUP, 128 USD).
            {AntesAutomatica,
             "earlier version: automatic price with its dollar remittance",
             {"$129.00 USD"},
             {"Envío $29.00 USD", "Remesa $100.00 USD"},
             "$ 129.00 USD",
             {"La remesa está incluida en el precio total cobrado."},
             "Total: $129.00 USD",
             {"$232.00", "$229.00", "$3.00", "CUP", "Fee remesa", "Fee de remesa"},
             "Precio: 129.0 USD",
             "$129.00 USD",
             {"$ 129.00 USD", "$100.00 USD"}},
            {AntesAMano,
             "earlier version: price typed by hand",
             {"$128.00 USD"},
             {"Envío $28.00 USD", "Remesa $100.00 USD"},
             "$ 128.00 USD",
             {"La remesa está incluida en el precio total cobrado."},
             "Total: $128.00 USD",
             {"$25.00", "$231.00", "$3.00", "CUP", "Fee remesa", "Fee de remesa"},
             "Precio: 128.0 USD",
             "$128.00 USD",
             {"Remesa a Entregar", "$100.00 USD"}},
            {AntesRemesaCup,
             "earlier version: peso remittance beside a dollar price",
             {"$30.00 USD", "$100.00 CUP"},
             {"8 LB a $2.50 USD $20.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 CUP"},
             "$ 30.00 USD\n$ 100.00 CUP",
             {"La remesa se cobra aparte del precio del envío."},
             "Total: $30.00 USD + $100.00 CUP",
             {"$103.00", "$3.00", "Fee remesa", "Fee de remesa", "$100.00 USD"},
             "Precio: 30.0 USD",
             "$650.00 CUP",
             {"$ 650.00 CUP", "$100.00 CUP"}},
            {AntesSinPrecio,
             "earlier version: no price",
             {"$125.00 USD"},
             {"6 LB a $2.50 USD $15.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 USD"},
             "$ 125.00 USD",
             {"$100.00 USD"},
             "Total: $125.00 USD",
             {"$128.00", "$3.00", "CUP", "Fee remesa", "Fee de remesa"},
             "Precio: 125.00 USD",
             {},
             {"Remesa a Entregar", "$100.00 USD"}},

            // Made on the real pages; the company then charges a 5 % fee: each keeps what it was charged.
            {PaginaRemesaUsd,
             "made on the pages: dollar remittance, payment on delivery",
             {"$133.00 USD"},
             {"8 LB a $2.50 USD $20.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 USD",
              "Fee remesa $3.00 USD"},
             "$ 133.00 USD",
             {"Fee de remesa", "$3.00 USD", "La remesa y su fee están incluidos en el precio total cobrado."},
             "Total: $133.00 USD",
             {"$135.00", "$5.00", "$30.00", "CUP"},
             "Precio: 133.0 USD",
             "$133.00 USD",
             {"$ 133.00 USD", "$100.00 USD"}},
            {PaginaRemesaCup,
             "made on the pages: peso remittance",
             {"$30.00 USD", "$103.00 CUP"},
             {"8 LB a $2.50 USD $20.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $100.00 CUP",
              "Fee remesa $3.00 CUP"},
             "$ 30.00 USD\n$ 103.00 CUP",
             {"Fee de remesa", "$3.00 CUP", "La remesa y su fee se cobran aparte del precio del envío."},
             "Total: $30.00 USD + $103.00 CUP",
             {"$105.00", "$5.00", "$133.00", "$100.00 USD", "$3.00 USD"},
             "Precio: 30.0 USD",
             "$30.00 USD",
             {"Remesa a Entregar", "$100.00 CUP"}},
            // Its fee followed the remittance changed on the edit page (a fee kept at 3 would make 233).
            {PaginaRemesaCambiada,
             "made on the pages: dollar remittance changed on the edit page",
             {"$236.00 USD"},
             {"8 LB a $2.50 USD $20.00 USD", "Entrega / Delivery $10.00 USD", "Remesa $200.00 USD",
              "Fee remesa $6.00 USD"},
             "$ 236.00 USD",
             {"Fee de remesa", "$6.00 USD", "La remesa y su fee están incluidos en el precio total cobrado."},
             "Total: $236.00 USD",
             {"$233.00", "$240.00", "$133.00", "$3.00 USD", "$10.00 USD Fee", "CUP"},
             "Precio: 236.0 USD",
             "$236.00 USD",
             {"Remesa a Entregar", "$200.00 USD"}},
        };
        for (const Cifras &c : cifras) {
            const QString n = QString::fromUtf8(c.nombre);
            QStringList pagina = c.lineas;
            pagina << QStringLiteral("PRECIO TOTAL: ") + c.total.first();
            fila(c.caso, ReciboVistaPrevia, qPrintable(n + QStringLiteral(": receipt preview")),
                 QStringList{"PRECIO TOTAL:"} + c.total, c.malos);
            fila(c.caso, ReciboPagina, qPrintable(n + QStringLiteral(": receipt page")), pagina, c.malos);
            fila(c.caso, VistaOrden, qPrintable(n + QStringLiteral(": order view")), QStringList{c.vista} + c.remesa,
                 c.malos);
            fila(c.caso, ReporteTarjetas, qPrintable(n + QStringLiteral(": report cards")), {c.reporte}, c.malos);
            fila(c.caso, ReporteCopia, qPrintable(n + QStringLiteral(": report copies")), {c.reporte}, c.malos);
            // The console lists the currencies of the month in an order of its own.
            fila(c.caso, Consola, qPrintable(n + QStringLiteral(": console")),
                 QStringList{QStringLiteral("Dinero Órdenes (Mes): ")} + c.total,
                 c.caso == PrecioCero ? QStringList{"Dinero Órdenes (Mes): $0.00"} : c.malos);
            if (!c.editar.isEmpty())
                fila(c.caso, EditarOrden, qPrintable(n + QStringLiteral(": edit page")), {c.editar}, c.malos);
            if (!c.tabla.isEmpty())
                fila(c.caso, TablaOrdenes, qPrintable(n + QStringLiteral(": orders table")), {c.tabla}, c.malos);
            if (!c.repartidor.isEmpty())
                fila(c.caso, DetalleRepartidor, qPrintable(n + QStringLiteral(": courier's order")), c.repartidor,
                     c.malos);
        }
    }

    // The orders of earlier versions go through every migration from 1100 on as they were stored: no amount is
    // rewritten, the columns the migrations add are empty (empty is "as written"), and the backend's own reader
    // charges each what its row says.
    void lasMigracionesDejanLoGuardado() {
        const Antes &a = ordenesDeAntes();
        QVERIFY2(a.ok, qPrintable(a.problema));
        const QMap<Caso, QString> cargos{{Caso::AntesAutomatica, "$129.00 USD"},
                                         {Caso::AntesAMano, "$128.00 USD"},
                                         {Caso::AntesRemesaCup, "$100.00 CUP + $30.00 USD"},
                                         {Caso::AntesSinPrecio, "$125.00 USD"}};
        const auto texto = [](const QJsonValue &v) {
            return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        };
        QStringList cambios;
        for (const Caso caso : kAntes) {
            const QJsonObject antes = a.guardadas.value(int(caso));
            const QJsonObject despues = a.migradas.value(int(caso));
            const QString orden = QString::number(int(caso));
            for (auto it = antes.begin(); it != antes.end(); ++it)
                if (despues.value(it.key()) != it.value())
                    cambios << QStringLiteral("order %1, %2: %3 became %4")
                                   .arg(orden, it.key(), texto(it.value()), texto(despues.value(it.key())));
            for (const char *nueva : {"moneda_remesa", "fee_remesa", "moneda_fee_remesa"})
                if (!despues.value(QLatin1String(nueva)).isNull())
                    cambios << QStringLiteral("order %1, %2: %3")
                                   .arg(orden, QLatin1String(nueva), texto(despues.value(QLatin1String(nueva))));
            if (a.cargos.value(int(caso)) != cargos.value(caso))
                cambios << QStringLiteral("order %1 charged %2, not %3")
                               .arg(orden, a.cargos.value(int(caso)), cargos.value(caso));
        }
        QVERIFY2(cambios.isEmpty(), qPrintable(cambios.join(u'\n')));
    }

    void amountsCarryTheirCurrency() {
        QFETCH(Caso, caso);
        QFETCH(Lugar, lugar);
        QFETCH(QStringList, muestra);
        QFETCH(QStringList, noMuestra);
        const QString texto = leer(lugar, caso);
        for (const QString &t : muestra)
            QVERIFY2(texto.contains(t), qPrintable(t + QStringLiteral("\n--- not in ---\n") + texto));
        for (const QString &t : noMuestra)
            QVERIFY2(!texto.contains(t), qPrintable(t + QStringLiteral("\n--- in ---\n") + texto));
    }
};

QUENZAR_TEST_MAIN(TestMontosEnDocumentos)
#include "tst_montos_en_documentos.moc"
