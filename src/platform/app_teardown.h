#pragma once

class QObject;

// For objects that live as long as the application and run threads of their own (network managers and what
// owns them): they end while the application object is still whole. Left to end as its children, they would
// end after it let go of itself, and an event their thread delivers in that gap reads a null application.
void endBeforeTheApplication(QObject *object);
