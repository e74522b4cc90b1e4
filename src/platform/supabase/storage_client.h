/*
 * Gives access to storage buckets: from() builds a StorageFileApi on the client pointer, which is
 * held but not owned.
 */
#pragma once

#include "platform/supabase/storage_file_api.h"

class SupabaseClient;

// File storage: supabase().storage().from("firmas").upload(...).
class StorageClient {
public:
    explicit StorageClient(SupabaseClient *client)
        : m_client(client) {}

    StorageFileApi from(const QString &bucket) const { return StorageFileApi(m_client, bucket); }

private:
    SupabaseClient *m_client;
};
