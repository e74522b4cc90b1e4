#include "platform/ui/page_task.h"

#include "platform/log.h"
#include "platform/supabase/supabase_exception.h"

namespace page_task_detail {

void reportEscaped(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const PageGone &) {
        // The page went away during a wait: the normal end of its work.
    } catch (const SupabaseException &e) {
        Log::error(lcUi(), QStringLiteral("Error no atendido en una tarea de página: %1").arg(e.registro()));
    } catch (const std::exception &e) {
        Log::error(lcUi(),
                   QStringLiteral("Error no atendido en una tarea de página: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Log::error(lcUi(), QStringLiteral("Error no atendido en una tarea de página"));
    }
}

} // namespace page_task_detail
