#pragma once

#include "db.h"
#include "gateway_config.h"
#include "http_types.h"

// /storage/v1: objects as files under <data dir>/storage/<bucket>/ with their metadata in storage.objects.
// Writes and private reads run under the caller's role, so the rules of storage.objects decide; public
// buckets are readable by anyone.
namespace StorageService {

HttpReply execute(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                  const GatewayConfig &config);

// True when `key` is a safe object name: relative, no "." or ".." segment, no empty segment, no backslash or
// control character. Everything that reaches the file system passed this.
bool validObjectKey(const QString &key);

// The file that holds an object: one per object, named by the SHA-256 of its name. Names are flat keys, as in the
// hosted service's object store, so "a/chat" and "a/chat/x.jpg" are two objects, never a file where a folder must
// be.
QString objectFile(const QString &dataDir, const QString &bucket, const QString &key);

} // namespace StorageService
