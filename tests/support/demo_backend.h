#pragma once

#include "backend/private_backend.h"

#include <QString>

#include <memory>

// The run command's demo data (backend/seed) on a backend of the test's own: one company with every role, its
// customers, branches, orders in every state, chats, tickets and payments, and the platform console's other
// companies, one of them suspended. Nobody else's rows reach it, so the console lists those companies alone.
// Started before anything reads the suite's backend, it is the process's TestBackend from then on
// (support/test_backend.h), and its users sign in with demoPassword().
class DemoBackend {
public:
    DemoBackend()
        : m_backend(std::make_unique<PrivateBackend>(QMap<QString, QString>{}, true)) {
        if (m_backend->ok())
            qputenv("QUENZAR_BACKEND_ENV", QFile::encodeName(m_backend->envFile()));
    }
    bool ok() const { return m_backend->ok(); }
    QString problema() const { return m_backend->problema(); }
    QString password(const QString &email) const { return m_backend->demoPassword(email); }

    // The demo company and its users (backend/seed/demo.sql).
    static inline const QString kEmpresa = QStringLiteral("7a1e0000-0000-4000-8000-000000000001");
    static inline const QString kAdministrador = QStringLiteral("admin@caribe.demo");
    static inline const QString kEmpleado = QStringLiteral("empleado@caribe.demo");
    static inline const QString kRepartidor = QStringLiteral("repartidor@caribe.demo");
    static inline const QString kRecolector = QStringLiteral("recolector@caribe.demo");
    static inline const QString kPlataforma = QStringLiteral("plataforma@quenzar.demo");

private:
    std::unique_ptr<PrivateBackend> m_backend;
};
