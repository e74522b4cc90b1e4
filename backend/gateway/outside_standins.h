#pragma once

#include "http_types.h"

// Loopback stand-ins of the outside services the client reaches by address, for the demo and the tests:
//   GET /outside/qr/v1/create-qr-code/?size=WxH&data=TEXT   a PNG QR code of TEXT (the QR-image service)
//   GET /outside/tiles/{z}/{x}/{y}.png                      a 256-px map tile that names itself (the tile server;
//                                                           like public tile servers it refuses requests whose
//                                                           User-Agent does not name the application)
//   GET /outside/maps?q=LAT,LNG                             a page naming the position (the web map)
// They need no API key: the real services take none.
namespace OutsideStandins {

bool handles(const HttpRequest &request);
HttpReply answer(const HttpRequest &request);

// A PNG of an 8-bit grey or RGB picture (`channels` 1 or 3), rows top to bottom.
QByteArray png(int width, int height, int channels, const QByteArray &pixels);

} // namespace OutsideStandins
