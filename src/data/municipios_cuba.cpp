/*
 * Answers two questions from one constant table: which provinces there are, and which
 * municipalities a given province has. Both methods walk the same list, so each name that
 * getProvincias returns is a valid key for getMunicipiosPorProvincia. The order in which rows and
 * names are written is the order callers receive. Nothing changes after the table is built on
 * first use, so the methods can be called in any order. An edit to a province name changes both
 * the offered name and the key at once.
 */
#include "data/municipios_cuba.h"

#include <QList>
#include <QPair>

namespace {

// The 168 municipalities of the 2011 division. "San Luis" is a municipality of Pinar del Río and one of Santiago
// de Cuba; every other name occurs once. Isla de la Juventud is one special municipality.
const QList<QPair<QString, QStringList>> &tabla() {
    // Built on the first call and kept until the program ends; C++ runs the initialisation of a
    // local static once, even when several threads arrive together. A list of pairs keeps the
    // written order, which a QMap would sort by name and a QHash would not keep at all. In each
    // pair the first part is the province and the second its municipalities. A province name need
    // not occur among its own municipalities: "Granma" starts with "Bayamo", and "Villa Clara"
    // with "Santa Clara".
    static const QList<QPair<QString, QStringList>> provincias = {
        {QStringLiteral("Pinar del Río"),
         {QStringLiteral("Pinar del Río"), QStringLiteral("Consolación del Sur"), QStringLiteral("Mantua"),
          QStringLiteral("Minas de Matahambre"), QStringLiteral("Viñales"), QStringLiteral("La Palma"),
          QStringLiteral("Los Palacios"), QStringLiteral("Sandino"), QStringLiteral("Guane"),
          QStringLiteral("San Juan y Martínez"), QStringLiteral("San Luis")}},
        {QStringLiteral("Artemisa"),
         {QStringLiteral("Artemisa"), QStringLiteral("Bahía Honda"), QStringLiteral("Candelaria"),
          QStringLiteral("Guanajay"), QStringLiteral("Güira de Melena"), QStringLiteral("Mariel"),
          QStringLiteral("San Antonio de los Baños"), QStringLiteral("Bauta"), QStringLiteral("Caimito"),
          QStringLiteral("Alquízar"), QStringLiteral("San Cristóbal")}},
        {QStringLiteral("La Habana"),
         {QStringLiteral("Playa"), QStringLiteral("Plaza de la Revolución"), QStringLiteral("Centro Habana"),
          QStringLiteral("La Habana Vieja"), QStringLiteral("Regla"), QStringLiteral("La Habana del Este"),
          QStringLiteral("Guanabacoa"), QStringLiteral("San Miguel del Padrón"), QStringLiteral("Diez de Octubre"),
          QStringLiteral("Cerro"), QStringLiteral("Marianao"), QStringLiteral("La Lisa"), QStringLiteral("Boyeros"),
          QStringLiteral("Arroyo Naranjo"), QStringLiteral("Cotorro")}},
        {QStringLiteral("Mayabeque"),
         {QStringLiteral("Batabanó"), QStringLiteral("Bejucal"), QStringLiteral("Güines"), QStringLiteral("Jaruco"),
          QStringLiteral("Madruga"), QStringLiteral("Melena del Sur"), QStringLiteral("Nueva Paz"),
          QStringLiteral("Quivicán"), QStringLiteral("San José de las Lajas"), QStringLiteral("Santa Cruz del Norte"),
          QStringLiteral("San Nicolás")}},
        {QStringLiteral("Matanzas"),
         {QStringLiteral("Matanzas"), QStringLiteral("Cárdenas"), QStringLiteral("Colón"),
          QStringLiteral("Jagüey Grande"), QStringLiteral("Jovellanos"), QStringLiteral("Pedro Betancourt"),
          QStringLiteral("Perico"), QStringLiteral("Unión de Reyes"), QStringLiteral("Calimete"),
          QStringLiteral("Ciénaga de Zapata"), QStringLiteral("Limonar"), QStringLiteral("Los Arabos"),
          QStringLiteral("Martí")}},
        {QStringLiteral("Cienfuegos"),
         {QStringLiteral("Cienfuegos"), QStringLiteral("Abreus"), QStringLiteral("Aguada de Pasajeros"),
          QStringLiteral("Cruces"), QStringLiteral("Cumanayagua"), QStringLiteral("Lajas"), QStringLiteral("Palmira"),
          QStringLiteral("Rodas")}},
        {QStringLiteral("Villa Clara"),
         {QStringLiteral("Santa Clara"), QStringLiteral("Caibarién"), QStringLiteral("Camajuaní"),
          QStringLiteral("Cifuentes"), QStringLiteral("Corralillo"), QStringLiteral("Encrucijada"),
          QStringLiteral("Manicaragua"), QStringLiteral("Placetas"), QStringLiteral("Quemado de Güines"),
          QStringLiteral("Ranchuelo"), QStringLiteral("Remedios"), QStringLiteral("Sagua la Grande"),
          QStringLiteral("Santo Domingo")}},
        {QStringLiteral("Sancti Spíritus"),
         {QStringLiteral("Sancti Spíritus"), QStringLiteral("Cabaiguán"), QStringLiteral("Fomento"),
          QStringLiteral("Jatibonico"), QStringLiteral("La Sierpe"), QStringLiteral("Taguasco"),
          QStringLiteral("Trinidad"), QStringLiteral("Yaguajay")}},
        {QStringLiteral("Ciego de Ávila"),
         {QStringLiteral("Ciego de Ávila"), QStringLiteral("Baraguá"), QStringLiteral("Bolivia"),
          QStringLiteral("Chambas"), QStringLiteral("Ciro Redondo"), QStringLiteral("Florencia"),
          QStringLiteral("Majagua"), QStringLiteral("Morón"), QStringLiteral("Primero de Enero"),
          QStringLiteral("Venezuela")}},
        {QStringLiteral("Camagüey"),
         {QStringLiteral("Camagüey"), QStringLiteral("Carlos M. de Céspedes"), QStringLiteral("Esmeralda"),
          QStringLiteral("Florida"), QStringLiteral("Guáimaro"), QStringLiteral("Jimaguayú"), QStringLiteral("Minas"),
          QStringLiteral("Najasa"), QStringLiteral("Nuevitas"), QStringLiteral("Santa Cruz del Sur"),
          QStringLiteral("Sibanicú"), QStringLiteral("Sierra de Cubitas"), QStringLiteral("Vertientes")}},
        {QStringLiteral("Las Tunas"),
         {QStringLiteral("Las Tunas"), QStringLiteral("Amancio"), QStringLiteral("Colombia"),
          QStringLiteral("Jesús Menéndez"), QStringLiteral("Jobabo"), QStringLiteral("Majibacoa"),
          QStringLiteral("Manatí"), QStringLiteral("Puerto Padre")}},
        {QStringLiteral("Granma"),
         {QStringLiteral("Bayamo"), QStringLiteral("Bartolomé Masó"), QStringLiteral("Buey Arriba"),
          QStringLiteral("Campechuela"), QStringLiteral("Cauto Cristo"), QStringLiteral("Guisa"),
          QStringLiteral("Jiguaní"), QStringLiteral("Manzanillo"), QStringLiteral("Media Luna"),
          QStringLiteral("Niquero"), QStringLiteral("Pilón"), QStringLiteral("Río Cauto"), QStringLiteral("Yara")}},
        {QStringLiteral("Holguín"),
         {QStringLiteral("Holguín"), QStringLiteral("Antilla"), QStringLiteral("Báguanos"), QStringLiteral("Banes"),
          QStringLiteral("Cacocum"), QStringLiteral("Calixto García"), QStringLiteral("Cueto"),
          QStringLiteral("Frank País"), QStringLiteral("Gibara"), QStringLiteral("Mayarí"), QStringLiteral("Moa"),
          QStringLiteral("Rafael Freyre"), QStringLiteral("Sagua de Tánamo"), QStringLiteral("Urbano Noris")}},
        {QStringLiteral("Santiago de Cuba"),
         {QStringLiteral("Santiago de Cuba"), QStringLiteral("Contramaestre"), QStringLiteral("Guamá"),
          QStringLiteral("Julio Antonio Mella"), QStringLiteral("Palma Soriano"), QStringLiteral("San Luis"),
          QStringLiteral("Segundo Frente"), QStringLiteral("Songo-La Maya"), QStringLiteral("Tercer Frente")}},
        {QStringLiteral("Guantánamo"),
         {QStringLiteral("Guantánamo"), QStringLiteral("Baracoa"), QStringLiteral("Caimanera"),
          QStringLiteral("El Salvador"), QStringLiteral("Imías"), QStringLiteral("Maisí"),
          QStringLiteral("Manuel Tames"), QStringLiteral("Niceto Pérez"), QStringLiteral("San Antonio del Sur"),
          QStringLiteral("Yateras")}},
        {QStringLiteral("Isla de la Juventud"), {QStringLiteral("Isla de la Juventud")}},
    };
    // Handed out by const reference, so the lookups read the one table without copying it and
    // cannot alter it.
    return provincias;
}

} // namespace

// Collects the first part of each row, from "Pinar del Río" to "Isla de la Juventud". The list is
// made anew on each call, so a caller may sort or extend its copy without touching the table.
QStringList MunicipiosCuba::getProvincias() {
    QStringList nombres;
    for (const auto &provincia : tabla())
        nombres.append(provincia.first);
    // Names are not sorted here: "Artemisa" comes second because its row does. Moving a row moves
    // the province in whatever shows this list.
    return nombres;
}

// Searches the rows from the top and stops at the first equal name. For "Camagüey" nine rows are
// passed and the tenth gives its 13 municipalities; "Camaguey", without the diaeresis, matches no
// row. The province is needed to tell places apart, since "San Luis" alone would fit two rows.
QStringList MunicipiosCuba::getMunicipiosPorProvincia(const QString &provincia) {
    // Province names are distinct, so the row order cannot change which row is found. If a
    // province were entered twice, only its upper row would ever be read here, while getProvincias
    // would list it twice.
    for (const auto &entrada : tabla())
        if (entrada.first == provincia)
            return entrada.second;
    // Every row has at least one municipality, even "Isla de la Juventud" with its single one, so
    // an empty result can only mean that the province was not found. That rule holds as long as no
    // row is added with an empty list.
    return {};
}
