#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// What the look-up of a company's administrator account found.
struct AdministradorEmpresa {
    enum class Estado {
        Encontrado, // `usuarioId` and `email` hold the first administrator row the backend answered
        Ninguno,    // the company has no administrator row
        Fallo,      // the read failed: `error` says why
    };
    Estado estado = Estado::Ninguno;
    QString usuarioId;
    QString email;
    QString error;
};

// The company's administrator (`usuarios` with rol "ADMINISTRADOR", the first row answered). Never throws.
QCoro::Task<AdministradorEmpresa> buscarAdministradorEmpresa(QString tenantId);
