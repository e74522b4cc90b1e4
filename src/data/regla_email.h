#pragma once

#include <QString>

// The one rule for an account's e-mail address, the same for signing in and for every form that makes an account
// (the account functions check it too): a local part of letters, digits and !#$%&'*+/=?^_`{|}~.- , an "@", and a
// domain of at least two dot-separated labels of letters, digits and inner hyphens (at most 63 each); 254
// characters at most. Any ending of two or more labels is taken (".cu", ".example", ".agency"). Checked on the
// text as given: surrounding blanks are refused.
namespace ReglaEmail {
bool valida(const QString &email);
} // namespace ReglaEmail
