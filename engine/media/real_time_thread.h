#pragma once

namespace CrvMedia {

// Gives the calling thread the lowest real-time priority: above every
// time-shared thread, so that a busy desktop does not starve a media thread,
// and never above a sound callback's. Meant for threads that sleep between
// short steps, so they cannot starve anything. Without the privilege the
// thread keeps its normal priority.
void RaiseAboveTimeSharing();

}  // namespace CrvMedia
