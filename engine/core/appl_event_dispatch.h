#pragma once

class ApplEvent;
class ApplEventHandler;

// Turns one record into the handler operation its kind names, with the
// arguments taken from the record's words. Records of kinds 2 and 16 or
// outside 0..47 call nothing. Runs on the polling thread.
void DispatchApplEvent(const ApplEvent& event, ApplEventHandler& handler);
