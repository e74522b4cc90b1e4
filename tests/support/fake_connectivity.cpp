/*
 * Answers connectivity checks from a list the test sets.
 */
#include "support/fake_connectivity.h"

QCoro::Task<QList<ConnectionKind>> FakeConnectivity::checkConnectivity() {
    // Counted before the throw, so failed checks count too.
    ++checks;
    if (failing)
        throw ConnectivityError("connectivity check unavailable");
    co_return kinds;
}

void FakeConnectivity::change(const QList<ConnectionKind> &newKinds) {
    kinds = newKinds;
    Q_EMIT connectivityChanged(newKinds);
}
