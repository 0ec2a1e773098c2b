#include "audio/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace xaudio {

void RaiseSoundThread() {
    // Low among real-time priorities: the sound server's own threads, which
    // run above, must still come first.
    sched_param param{};
    param.sched_priority = 5;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return;
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), -11);
}

}  // namespace xaudio
