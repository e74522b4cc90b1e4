#pragma once

#include "models/orden.h"
#include "platform/ui/page_task.h"
#include "widgets/ordenes/etiqueta_paquete.h"

#include <QDialog>
#include <QImage>

#include <optional>

class DocumentView;
class QLabel;
class QStackedWidget;

// The dialog that prints one order's package label: it reads the company's include flags and its name and
// logo, previews the label and hands the built 4 × 6 in PDF to the system print dialog. It closes only by its
// close icon or "Cancelar"; printing leaves it open.
class OrdenPrintModal : public QDialog {
    Q_OBJECT
public:
    explicit OrdenPrintModal(Orden orden, QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const OpcionesEtiqueta &opciones() const { return m_opciones; }
    const std::optional<QString> &nombreEmpresa() const { return m_nombreEmpresa; }
    const std::optional<QString> &logoUrl() const { return m_logoUrl; }
    bool tieneLogo() const { return !m_logo.isNull(); }
    DocumentView *vistaPrevia() const { return m_vistaPrevia; }

    // The label as a press of "Imprimir" builds it now (a new QR code each time).
    Doc::Page _generarPDF() const;

Q_SIGNALS:
    // The start-up load has ended (successfully or not).
    void cargaTerminada();
    // A press of "Imprimir" has ended: the print dialog returned or printing failed.
    void impresionTerminada();

private:
    PageTask<void> _cargarConfiguracion();
    PageTask<void> _cargarDatosEmpresa(QString tenantId);
    PageTask<void> _imprimirEtiqueta();
    void terminarCarga();
    void construirContenido();
    Doc::NodePtr construirVistaPrevia() const;

    Orden m_orden;
    bool m_cargando = true;
    OpcionesEtiqueta m_opciones;
    std::optional<QString> m_nombreEmpresa;
    std::optional<QString> m_logoUrl;
    QImage m_logo;

    QStackedWidget *m_paginas = nullptr;
    DocumentView *m_vistaPrevia = nullptr;
};
