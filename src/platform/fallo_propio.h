#pragma once

#include <QString>

#include <stdexcept>

// A failure of the program told in its own words: what() is a Spanish sentence written for users, which
// ServiceText::forUser passes on. What a library said of it (Qt's errorString(), a driver's or a device's text)
// is logged where it happens and never put in such a text: any other exception reaches users as a general
// sentence.
class FalloPropio : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit FalloPropio(const QString &texto)
        : std::runtime_error(texto.toStdString()) {}
};
