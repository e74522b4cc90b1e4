#pragma once

// What the orders table's tests share: a company with its orders in the local backend, the page in a window,
// and the user's ways of touching it (chips, ticks, row buttons).

#include "models/usuario.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_client.h"
#include "screens/ordenes/ordenes_table_delegate.h"
#include "screens/ordenes/ordenes_table_model.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "support/app_harness.h"
#include "support/pictures.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace rig {

inline TestBackend &backend() {
    return TestBackend::instance();
}

// Inserts one order of `tenantId` with the given columns (the backend numbers it) and answers its id.
inline QString insertOrden(const QString &tenantId, const QVariantMap &columnas = {}) {
    QStringList nombres{QStringLiteral("tenant_id")};
    QStringList marcas{QStringLiteral("?::uuid")};
    QVariantList valores{tenantId};
    for (auto it = columnas.cbegin(); it != columnas.cend(); ++it) {
        nombres << it.key();
        marcas << QStringLiteral("?");
        valores << it.value();
    }
    QString error;
    const auto filas = backend().query(QStringLiteral("insert into ordenes (%1) values (%2) returning id::text")
                                           .arg(nombres.join(QLatin1String(", ")), marcas.join(QLatin1String(", "))),
                                       valores, &error);
    if (filas.isEmpty())
        qWarning() << "insertOrden:" << error;
    return filas.isEmpty() ? QString() : filas.first().value(QStringLiteral("id")).toString();
}

inline QString columna(const QString &ordenId, const QString &col) {
    const auto filas =
        backend().query(QStringLiteral("select %1::text as v from ordenes where id = ?::uuid").arg(col), {ordenId});
    return filas.isEmpty() ? QStringLiteral("<sin fila>") : filas.first().value(QStringLiteral("v")).toString();
}

inline QString numeroDe(const QString &ordenId) {
    return columna(ordenId, QStringLiteral("numero_orden"));
}

// A local date-time `secs` from now, as the client writes them.
inline QString dentroDe(qint64 secs) {
    return QDateTime::currentDateTime().addSecs(secs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

inline QString insertEmisor(const QString &tenantId, const QString &nombre, const QVariant &email,
                            const QVariant &telefono) {
    const auto filas = backend().query(
        QStringLiteral("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, ?, ?, ?) "
                       "returning id::text"),
        {tenantId, nombre, email, telefono});
    return filas.isEmpty() ? QString() : filas.first().value(QStringLiteral("id")).toString();
}

inline QString insertDestinatario(const QString &tenantId, const QVariantMap &columnas) {
    QStringList nombres{QStringLiteral("tenant_id")};
    QStringList marcas{QStringLiteral("?::uuid")};
    QVariantList valores{tenantId};
    for (auto it = columnas.cbegin(); it != columnas.cend(); ++it) {
        nombres << it.key();
        marcas << QStringLiteral("?");
        valores << it.value();
    }
    const auto filas = backend().query(QStringLiteral("insert into destinatarios (%1) values (%2) returning id::text")
                                           .arg(nombres.join(QLatin1String(", ")), marcas.join(QLatin1String(", "))),
                                       valores);
    return filas.isEmpty() ? QString() : filas.first().value(QStringLiteral("id")).toString();
}

// The user's ways of touching the page (chips, ticks, row buttons), wherever it shows.
struct Tabla {
    OrdenesTableScreen *page = nullptr;

    OrdenesTableModel *modelo() const { return page->modelo(); }

    int filaDe(const QString &id) const {
        for (int i = 0; i < modelo()->filtradas(); ++i)
            if (modelo()->filtrada(i).id == id)
                return i;
        return -1;
    }

    QRect celda(int fila, int col) const {
        QTableView *tabla = page->tabla();
        const QModelIndex index = modelo()->index(fila, col);
        tabla->scrollTo(index);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return tabla->visualRect(index);
    }

    void clickEn(const QPoint &punto) const { QTest::mouseClick(page->tabla()->viewport(), Qt::LeftButton, {}, punto); }

    // Taps the tick box of an order's row.
    bool marcar(const QString &id) const {
        const int fila = filaDe(id);
        if (fila < 0)
            return false;
        clickEn(OrdenesTableDelegate::casillaRect(celda(fila, OrdenesTableModel::ColSeleccion)).center());
        return true;
    }

    // Taps button number `posicion` of an order's action strip.
    bool pulsarAccion(const QString &id, OrdenesTabla::AccionFila accion) const {
        const int fila = filaDe(id);
        if (fila < 0)
            return false;
        const int posicion = OrdenesTabla::accionesDe(modelo()->filtrada(fila)).indexOf(accion);
        if (posicion < 0)
            return false;
        clickEn(OrdenesTableDelegate::botonRect(celda(fila, OrdenesTableModel::ColAcciones), posicion).center());
        return true;
    }

    QAbstractButton *chip(const QString &objectName) const { return page->findChild<QAbstractButton *>(objectName); }

    bool tocar(const QString &objectName) const {
        QAbstractButton *b = chip(objectName);
        if (!b || !b->isVisibleTo(page->window()))
            return false;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return true;
    }

    // Opens the bulk-action menu with a click and chooses the entry `accion` in it (its value, as
    // OrdenesTableScreen::AccionEstado); false when the menu does not offer it enabled.
    [[nodiscard]] bool elegirAccion(const QString &accion) const {
        auto *boton = page->findChild<QToolButton *>(QStringLiteral("menuAcciones"));
        auto *menu = page->findChild<QMenu *>(QStringLiteral("menuAccionesLista"));
        if (!boton || !menu || !boton->isEnabled())
            return false;
        bool elegida = false;
        // The menu runs its own loop from the click: the choice is made from inside it.
        QTimer eleccion;
        eleccion.setInterval(10);
        QObject::connect(&eleccion, &QTimer::timeout, menu, [&] {
            if (!menu->isVisible())
                return;
            eleccion.stop();
            for (QAction *a : menu->actions())
                if (a->data().toString() == accion && a->isVisible() && a->isEnabled()) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    elegida = true;
                    return;
                }
            menu->close();
        });
        eleccion.start();
        QTest::mouseClick(boton, Qt::LeftButton, {}, boton->rect().center());
        return QTest::qWaitFor([&] { return !menu->isVisible(); }, kEsperaLarga) && elegida;
    }
};

// The page in a window of its own, signed in as `user`; answers once the first load has shown its rows.
struct Mesa : Tabla {
    AppHarness app;

    [[nodiscard]] bool abrir(const TestBackend::User &user, int anchura = 1600, int altura = 900) {
        if (!signInClient(user.email, user.password))
            return false;
        app.window()->resize(anchura, altura);
        page = new OrdenesTableScreen;
        app.start(page);
        return QTest::qWaitFor([this] { return page->cargasEjecutadas() >= 1 && !page->cargando(); }, kEsperaLarga);
    }

    // True once the table's channel has joined: changes made elsewhere from then on reach it.
    [[nodiscard]] bool enVivo() const {
        return QTest::qWaitFor(
            [this] {
                return page->canalRealtime() && page->canalRealtime()->state() == RealtimeChannel::State::Joined;
            },
            kEsperaLarga);
    }

    QStringList descripcionesMostradas() const {
        QStringList lista;
        for (int i = 0; i < modelo()->filtradas(); ++i)
            lista << modelo()->filtrada(i).descripcion;
        return lista;
    }

    QString contador() const { return page->findChild<QLabel *>(QStringLiteral("contadorOrdenes"))->text(); }

    // Reloads and waits for it, so that what a load starts has had its turn.
    [[nodiscard]] bool recargar() const {
        const int antes = page->cargasEjecutadas();
        page->_cargarOrdenes();
        return QTest::qWaitFor([&] { return page->cargasEjecutadas() > antes && !page->cargando(); }, kEsperaLarga);
    }
};

// Saves a picture of `widget` when QUENZAR_SCREENSHOT_DIR names a folder.
inline void keepPicture(QWidget *widget, const QString &name) {
    Pictures::keep(widget, name);
}

} // namespace rig
