/*
 * Hands out the installed verifier or, when there is none, one osslsigncode verifier made on the
 * first call and shared afterwards.
 */
#include "platform/code_signature_verifier.h"

#include "platform/osslsigncode_verifier.h"

namespace {
CodeSignatureVerifier *g_verifier = nullptr;
}

CodeSignatureVerifier &codeSignatureVerifier() {
    static OsslsigncodeVerifier real;
    return g_verifier ? *g_verifier : real;
}

void setCodeSignatureVerifier(CodeSignatureVerifier *verifier) {
    g_verifier = verifier;
}
