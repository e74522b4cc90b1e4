#pragma once

#include "db.h"
#include "gateway_config.h"
#include "http_types.h"

// /storage/v1: objects as files under <data dir>/storage/<bucket>/<path> with their metadata in storage.objects.
// Writes and private reads run under the caller's role, so the rules of storage.objects decide; public
// buckets are readable by anyone.
namespace StorageService {

HttpReply execute(QSqlDatabase &db, const HttpRequest &request, const RequestIdentity &identity,
                  const GatewayConfig &config);

// True when `key` is a safe object name: relative, no "." or ".." segment, no empty segment, no backslash or
// control character. Everything that reaches the file system passed this.
bool validObjectKey(const QString &key);

} // namespace StorageService
