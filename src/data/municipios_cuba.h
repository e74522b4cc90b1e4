#pragma once

#include <QStringList>

// The Cuban provinces and their municipalities, as the address pickers offer them when the backend has no lists
// for Cuba. Names are matched exactly (accents and case included).
class MunicipiosCuba {
public:
    // The 16 provinces, from "Pinar del Río" eastwards.
    static QStringList getProvincias();
    // The province's municipalities in table order; an empty list for a name that is not a province.
    static QStringList getMunicipiosPorProvincia(const QString &provincia);
};
