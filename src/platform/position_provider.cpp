#include "platform/position_provider.h"

#include "platform/completion.h"
#include "platform/log.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPosition, "quenzar.platform.position")

namespace {

// Qt Positioning behind the interface. The source is made on first use and kept.
class QtPositionProvider final : public PositionProvider {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override {
        QGeoPositionInfoSource *s = source();
        co_return s && s->error() != QGeoPositionInfoSource::ClosedError;
    }

    QCoro::Task<PositionFix> currentPosition(bool highAccuracy, std::chrono::milliseconds timeout) override {
        QPointer<QGeoPositionInfoSource> s = source();
        if (!s)
            throw PositionError("no hay fuente de posición en este dispositivo");
        s->setPreferredPositioningMethods(highAccuracy ? QGeoPositionInfoSource::SatellitePositioningMethods
                                                       : QGeoPositionInfoSource::AllPositioningMethods);
        // The last fix is good enough when it is recent: an NMEA replay has no "now".
        const QGeoPositionInfo last = s->lastKnownPosition(!highAccuracy);
        if (last.isValid() && last.timestamp().secsTo(QDateTime::currentDateTime()) < 10)
            co_return toFix(last);

        struct Outcome {
            std::optional<QGeoPositionInfo> info;
            QString error;
        };
        auto outcome = std::make_shared<Outcome>();
        Completion<bool> done;
        QObject context;
        QObject::connect(s, &QGeoPositionInfoSource::positionUpdated, &context,
                         [outcome, done](const QGeoPositionInfo &info) {
                             if (!done.isCompleted()) {
                                 outcome->info = info;
                                 done.complete(true);
                             }
                         });
        QObject::connect(s, &QGeoPositionInfoSource::errorOccurred, &context,
                         [outcome, done](QGeoPositionInfoSource::Error error) {
                             if (!done.isCompleted()) {
                                 outcome->error = QStringLiteral("error de la fuente de posición (%1)").arg(int(error));
                                 done.complete(false);
                             }
                         });
        // The source's own time-out may never come (a replay that ended): a guard of our own.
        QTimer::singleShot(timeout + std::chrono::milliseconds(500), &context, [done] { done.complete(false); });
        s->requestUpdate(int(timeout.count()));
        co_await done;
        if (outcome->info && outcome->info->isValid())
            co_return toFix(*outcome->info);
        throw PositionError(outcome->error.isEmpty() ? "tiempo de espera agotado al obtener la posición"
                                                     : outcome->error.toStdString());
    }

private:
    static PositionFix toFix(const QGeoPositionInfo &info) {
        PositionFix fix;
        fix.latitude = info.coordinate().latitude();
        fix.longitude = info.coordinate().longitude();
        auto attr = [&info](QGeoPositionInfo::Attribute a) { return info.hasAttribute(a) ? info.attribute(a) : 0.0; };
        fix.accuracy = attr(QGeoPositionInfo::HorizontalAccuracy);
        fix.heading = attr(QGeoPositionInfo::Direction);
        fix.speed = attr(QGeoPositionInfo::GroundSpeed);
        fix.timestamp = info.timestamp().toLocalTime();
        return fix;
    }

    QGeoPositionInfoSource *source() {
        // A replay that has handed over its last fix starts again from the first: the demo drive goes on for as
        // long as the program runs, so the courier keeps showing online.
        if (m_replayFile && m_replayFile->atEnd()) {
            m_source->deleteLater();
            m_replayFile->deleteLater();
            m_source = nullptr;
            m_replayFile = nullptr;
            m_tried = false;
        }
        if (m_tried)
            return m_source;
        m_tried = true;
        const QString nmea = qEnvironmentVariable("QUENZAR_NMEA_FILE");
        if (!nmea.isEmpty()) {
            auto *file = new QFile(nmea, this);
            if (file->open(QIODevice::ReadOnly)) {
                auto *replay = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, this);
                replay->setDevice(file);
                m_source = replay;
                m_replayFile = file;
                Log::info(lcPosition(), QStringLiteral("Posiciones leídas del registro NMEA %1").arg(nmea));
            } else {
                delete file;
                Log::warning(lcPosition(), QStringLiteral("No se pudo abrir el registro NMEA %1").arg(nmea));
            }
        } else {
            m_source = QGeoPositionInfoSource::createDefaultSource(this);
            if (!m_source)
                Log::warning(lcPosition(), QStringLiteral("Este dispositivo no tiene fuente de posición"));
        }
        return m_source;
    }

    bool m_tried = false;
    QGeoPositionInfoSource *m_source = nullptr;
    QFile *m_replayFile = nullptr; // the NMEA log being replayed, if any
};

std::unique_ptr<PositionProvider> &installedProvider() {
    static std::unique_ptr<PositionProvider> provider;
    return provider;
}

} // namespace

PositionProvider &positionProvider() {
    if (!installedProvider())
        installedProvider() = std::make_unique<QtPositionProvider>();
    return *installedProvider();
}

void setPositionProvider(std::unique_ptr<PositionProvider> provider) {
    installedProvider() = std::move(provider);
}
