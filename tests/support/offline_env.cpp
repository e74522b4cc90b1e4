/*
 * Swaps the process's preferences, documents folder and user provider for temporary ones while the
 * object lives.
 */
#include "support/offline_env.h"

#include "platform/documents_folder.h"
#include "platform/preferences.h"
#include "services/offline_user_scope.h"

OfflineEnv::OfflineEnv()
    : m_previousPreferences(preferences().filePath()) {
    resetPreferences(preferencesFile());
    setDocumentsFolderOverride(documents());
    OfflineUserScope::instance().setCurrentUserProvider([this] { return user; });
}

OfflineEnv::~OfflineEnv() {
    // The provider captures this object, so it must not outlive it.
    OfflineUserScope::instance().setCurrentUserProvider({});
    setDocumentsFolderOverride({});
    resetPreferences(m_previousPreferences);
}
