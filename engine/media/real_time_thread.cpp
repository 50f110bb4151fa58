#include "media/real_time_thread.h"

#include <pthread.h>
#include <sched.h>

namespace CrvMedia {

void RaiseAboveTimeSharing() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace CrvMedia
