/*
 * The flat C interface of the Ringova voice engine (libringova_engine.so).
 *
 * Threads: every export is meant to be called from one client thread, the
 * same thread that calls PollEvents(); every callback runs on that thread,
 * inside PollEvents(). InitCallManager(), DestroyCallManager() and the
 * callback setters must not race with other exports. The cipher, digest and
 * tone exports are pure functions and may be called from any thread.
 *
 * Ownership: strings and buffers handed to callbacks belong to the engine and
 * are freed as soon as the callback returns; copy what you keep. Strings
 * passed into exports are copied by the engine when it keeps them.
 *
 * Results: 0 done, -1 missing or invalid argument, -2 not initialised,
 * unknown id or operation not offered; other codes pass through from the
 * signalling managers and the audio layer. No export ever throws.
 */
#ifndef RINGOVA_ENGINE_H
#define RINGOVA_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
#define RINGOVA_NOEXCEPT noexcept
extern "C" {
#else
#define RINGOVA_NOEXCEPT
#endif

#define RINGOVA_API __attribute__((visibility("default")))

enum RingovaResult { RINGOVA_OK = 0, RINGOVA_INVALID_ARGUMENT = -1, RINGOVA_NOT_AVAILABLE = -2 };

enum RingovaTechnology { RINGOVA_TECH_SIP = 0, RINGOVA_TECH_IAX = 1 };

/* The handler that InitCallManager() delivers events to; only the object
 * answered by GetCurrentApplicationHandler() is accepted. */
typedef struct RingovaEventHandler RingovaEventHandler;

/* The audio buffer record of the send-audio and receive-audio callbacks. */
typedef struct RingovaAudioBuffer {
    void* data;   /* the sample data */
    int32_t size; /* bytes at data */
} RingovaAudioBuffer;

/* Description of a sound device, laid out like PortAudio's PaDeviceInfo. */
typedef struct RingovaAudioDeviceInfo {
    int32_t structVersion;
    const char* name;
    int32_t hostApi;
    int32_t maxInputChannels;
    int32_t maxOutputChannels;
    double defaultLowInputLatency;
    double defaultLowOutputLatency;
    double defaultHighInputLatency;
    double defaultHighOutputLatency;
    double defaultSampleRate;
} RingovaAudioDeviceInfo;

/* ---- Callback types, in the order of the callback table ---------------- */

typedef void (*RingovaUserRegisteredCbk)(int32_t userId, const char* address, int32_t, int32_t);
typedef void (*RingovaUserUnregisteredCbk)(int32_t userId);
typedef void (*RingovaUserRegistrationFailureCbk)(int32_t userId, int32_t flag, int32_t cause);
typedef void (*RingovaIMSubscriberAddCbk)(int32_t, const char*);
typedef void (*RingovaIMSubscriberDelCbk)(int32_t);
typedef void (*RingovaIMSubsriberFailureCbk)(int32_t, const char*);
typedef void (*RingovaIMRegisteredCbk)(int32_t, const char*);
typedef void (*RingovaIMUnregisteredCbk)(int32_t);
typedef void (*RingovaIMRegistrationFailureCbk)(int32_t, const char*);
typedef void (*RingovaIMBuddyStatusChangedCbk)(int32_t, int32_t);
typedef void (*RingovaIMBuddyReceivedMessageCbk)(int32_t, const char*);
typedef void (*RingovaIMUnknownBuddyReceivedMessageCbk)(const char*, const char*);
typedef void (*RingovaIMBuddyMessageFailureCbk)(int32_t, const char*);
typedef void (*RingovaCallCreateCbk)(int32_t userId, int32_t callId, const char* destination);
typedef void (*RingovaCallCreatedCbk)(int32_t userId, int32_t callId, const char* remoteParty);
typedef void (*RingovaCallAcceptCbk)(int32_t callId, int32_t codec, int32_t sameCodec);
typedef void (*RingovaEarlyMediaCbk)(int32_t callId, int32_t codec);
typedef void (*RingovaCallCodecNegotiatedCbk)(int32_t callId, int32_t codec);
typedef void (*RingovaCallRingingCbk)(int32_t callId);
typedef void (*RingovaCallRejectCbk)(int32_t callId, int32_t cause);
typedef void (*RingovaCallHoldCbk)(int32_t callId);
typedef void (*RingovaCallUnholdCbk)(int32_t callId);
typedef void (*RingovaCallHangupCbk)(int32_t callId, int32_t cause);
typedef void (*RingovaCallTransferCbk)(int32_t callId, const char* target);
typedef void (*RingovaCallTransferSucceededCbk)(int32_t callId);
typedef void (*RingovaCallTransferFailureCbk)(int32_t callId, int32_t cause);
typedef void (*RingovaCallRecvAudioCbk)(int32_t callId, RingovaAudioBuffer* buffer);
typedef void (*RingovaCallSendAudioCbk)(int32_t callId, RingovaAudioBuffer* buffer);
typedef void (*RingovaCallRecvDTMFCbk)(int32_t callId, uint8_t digit);
typedef void (*RingovaCallCodecChangedCbk)(int32_t callId, int32_t codec);
typedef void (*RingovaCallFailureCbk)(int32_t callId, int32_t cause);
typedef void (*RingovaUnknownCallCbk)(int32_t callId, const char* firstParty,
                                      const char* secondParty);
typedef void (*RingovaCallRecvURLCbk)(int32_t callId, const char* url);
typedef void (*RingovaCallRecvTextCbk)(int32_t callId, const char* text);
typedef void (*RingovaCallLeftConferenceCbk)(int32_t, int32_t);
typedef void (*RingovaAudioDeviceAddedCbk)(const char* deviceName, int32_t, uint8_t);
typedef void (*RingovaAudioDeviceRemovedCbk)(const char* deviceName);
typedef void (*RingovaStunNetworkDiscoveredCbk)(int32_t serverId, int32_t networkType);
/* The context is the pointer given to PrepareStunPort(); the last value is 0
 * when the port was mapped and -1 when the mapping failed or was dropped
 * (the call waiting for it goes ahead without one). */
typedef void (*RingovaStunPortReadyCbk)(int32_t userId, int32_t callId, void* context,
                                        int32_t outcome);
typedef void (*RingovaDebugLogCbk)(const char* text);
typedef void (*RingovaGeneralFailureCbk)(int32_t category, const char* text);
/* callId is -1 for the global levels. */
typedef void (*RingovaCallAudioLevelsCbk)(int32_t callId, double inputLevel, double outputLevel);
typedef void (*RingovaAudioInputLevelChangeCbk)(uint8_t device, double level);
typedef void (*RingovaAudioOutputLevelChangeCbk)(uint8_t device, double level);
typedef void (*RingovaAudioMicBoostChangedCbk)(uint8_t device, int32_t boost);

/* ---- Lifecycle --------------------------------------------------------- */

/* Starts the engine. -2 when already started, -1 for a handler other than
 * GetCurrentApplicationHandler()'s or a port outside 0..65535; otherwise the
 * audio layer's code (non-zero leaves the engine stopped). */
RINGOVA_API int32_t InitCallManager(RingovaEventHandler* handler, int32_t sipPort,
                                    int32_t iaxPort) RINGOVA_NOEXCEPT;
/* Stops the engine; queued events are dropped. -2 when not started. */
RINGOVA_API int32_t DestroyCallManager(void) RINGOVA_NOEXCEPT;
RINGOVA_API const char* GetLibraryVersion(void) RINGOVA_NOEXCEPT;
RINGOVA_API const char* GetLibraryDate(void) RINGOVA_NOEXCEPT;
/* Clears every callback entry. */
RINGOVA_API void InitializeApplicationHandler(void) RINGOVA_NOEXCEPT;
/* Do-nothing callbacks in entries 0 to 40, none for the four level entries. */
RINGOVA_API void InitializeToDefaultHandler(void) RINGOVA_NOEXCEPT;
RINGOVA_API RingovaEventHandler* GetCurrentApplicationHandler(void) RINGOVA_NOEXCEPT;
/* Delivers every queued event to the registered callbacks. May be called
 * again from inside a callback; each event is delivered exactly once. */
RINGOVA_API void PollEvents(void) RINGOVA_NOEXCEPT;

/* ---- Users -------------------------------------------------------------- */

/* The new user id, or -1. A SIP user needs userName, password, host,
 * context and callerId; number is used by IAX only. */
RINGOVA_API int32_t AddUser(int32_t technology, const char* userName, const char* password,
                            const char* host, const char* context, const char* callerId,
                            const char* number) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t RemoveUser(int32_t userId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t RegisterUser(int32_t userId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t UnregisterUser(int32_t userId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetUserSipRegistrar(int32_t userId, const char* registrar) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t AddUserCodec(int32_t userId, int32_t codec) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t ClearUserCodecList(int32_t userId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetUserECState(int32_t userId, int32_t enabled) RINGOVA_NOEXCEPT;

/* ---- Calls -------------------------------------------------------------- */

/* 0 and the new call id written to *callId, or an error code. */
RINGOVA_API int32_t CallCreate(int32_t userId, const char* destination,
                               int32_t* callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallRinging(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallAccept(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallReject(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallHold(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallUnhold(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallHangup(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallSendDtmf(int32_t callId, int32_t digit) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t UnatendedCallTransfer(int32_t callId, const char* target) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t AttendedCallTransfer(int32_t callId, int32_t secondCallId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallOpenFile(int32_t callId, const char* fileName,
                                 int32_t mode) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallStartRecordInFile(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallStopRecordInFile(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CallCloseFile(int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetCallECState(int32_t callId, int32_t enabled) RINGOVA_NOEXCEPT;

/* ---- Codec list and SDP settings ---------------------------------------- */

RINGOVA_API void AddCodec(int32_t codec) RINGOVA_NOEXCEPT;
/* Empties both global codec lists and answers -2. */
RINGOVA_API int32_t ClearCodecList(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetRTPAudioPort(int32_t port) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetRTPSessionName(const char* text) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetRTPUsername(const char* text) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetRTPUrl(const char* text) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetRTPEmail(const char* text) RINGOVA_NOEXCEPT;
/* IPv4 addresses with the first octet in the most significant byte. */
RINGOVA_API int32_t SetRTPOriginAddress(uint32_t address) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetRTPConnectionAddress(uint32_t address) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetSipPort(void) RINGOVA_NOEXCEPT;

/* ---- STUN ---------------------------------------------------------------
 * Servers are objects with ids from the engine-wide counter. Answers: 0 done,
 * -1 invalid argument (null pointer or host, empty host, port outside 1 to
 * 65535, a period below one second, a server without host or port to start),
 * -2 not initialised or unknown id (or, for StartStunResolve, a host that
 * does not resolve; for PrepareStunPort, a user without a usable server).
 * AssignStunServer and SetDefaultStunServer take -1 for "no server".
 * Discovery reports StunNetworkDiscovered with the network type (0 blocked,
 * 1 symmetric firewall, 2 open, 3 full cone, 4 symmetric NAT, 5 port
 * restricted cone, 6 restricted cone, 255 unknown); a server is resolved
 * (usable) behind types 3, 5 and 6 only. Every PrepareStunPort answered 0
 * ends in exactly one StunPortReady. */

RINGOVA_API int32_t AddStunServer(int32_t* serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t RemoveStunServer(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t AssignStunServer(int32_t serverId, int32_t userId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetDefaultStunServer(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetStunServer(int32_t serverId, const char* host) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetStunPort(int32_t serverId, int32_t port) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetStunRefreshPeriod(int32_t serverId, int32_t seconds) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t StartStunResolve(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t StopStunResolve(int32_t serverId) RINGOVA_NOEXCEPT;
/* The host text belongs to the engine and stays valid until the server's
 * host changes or the server is removed; null while not initialised or for
 * an unknown id. */
RINGOVA_API const char* GetStunServer(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetStunPort(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetStunResolvedAddress(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetStunResolvedPort(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetStunNetworkType(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t IsStunEnabled(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t IsStunResolved(int32_t serverId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t PrepareStunPort(int32_t userId, void* context) RINGOVA_NOEXCEPT;
/* Older STUN interface, kept for callers bound to it: the first three
 * answer -2, the last two do nothing. */
RINGOVA_API int32_t SetSTUNServer(const char* host) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t StartUsingSTUN(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t StopUsingSTUN(void) RINGOVA_NOEXCEPT;
RINGOVA_API void SetSTUNPort(int32_t port) RINGOVA_NOEXCEPT;
RINGOVA_API void SetDefaultSTUNPeriod(int32_t seconds) RINGOVA_NOEXCEPT;

/* ---- Audio devices and levels ------------------------------------------ */

RINGOVA_API int32_t GetNumberOfAudioDevices(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetDefaultInputDevice(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetDefaultOutputDevice(void) RINGOVA_NOEXCEPT;
/* The record belongs to the sound library; null for an unknown index. */
RINGOVA_API const RingovaAudioDeviceInfo* GetAudioDeviceInfo(int32_t index) RINGOVA_NOEXCEPT;
/* 2 input and output, 0 input only, 1 output only, 255 neither. */
RINGOVA_API int32_t GetAudioDeviceType(const RingovaAudioDeviceInfo* info) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetCurrentInputDevice(int32_t index) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetCurrentOutputDevice(int32_t index) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetCurrentRingDevice(int32_t index) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetCurrentInputDevice(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetCurrentOutputDevice(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetCurrentRingDevice(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetAudioInputLevel(double volume) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetAudioOutputLevel(double volume) RINGOVA_NOEXCEPT;
RINGOVA_API double GetAudioInputLevel(void) RINGOVA_NOEXCEPT;
RINGOVA_API double GetAudioOutputLevel(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetAudioDeltaLevel(double threshold) RINGOVA_NOEXCEPT;
RINGOVA_API double GetAudioDeltaLevel(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t SetMicBoost(int32_t on) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetMicBoost(void) RINGOVA_NOEXCEPT;
/* The first argument is ignored: muting is global, not per call. */
RINGOVA_API int32_t CVL_MuteInput(int32_t ignored, int32_t on) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t CVL_MuteOutput(int32_t ignored, int32_t on) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t UseEchoCancellation(int32_t on) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t UseAudioCompensator(int32_t on) RINGOVA_NOEXCEPT;

/* ---- Sounds and tones --------------------------------------------------- */

/* The new sound id, or -1. */
RINGOVA_API int32_t AddSound(const void* data, int32_t size, int32_t bytesPerSample,
                             int32_t sampleRate, int32_t loop, int32_t gapMs) RINGOVA_NOEXCEPT;
/* selector 0 plays on the speaker, 1 on the ring device. */
RINGOVA_API int32_t StartSound(int32_t soundId, int32_t selector) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t StopSound(int32_t soundId, int32_t selector) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t RemoveSound(int32_t soundId) RINGOVA_NOEXCEPT;
/* Writes count samples of an 8000 Hz two-frequency tone as signed 16-bit
 * PCM centred on 0: (sin(2 pi f1 n / 8000) + sin(2 pi f2 n / 8000)) x 16384,
 * limited to the 16-bit range. Frequencies and count are 0..65535; other
 * values or a null buffer write nothing. */
RINGOVA_API void GenerateSamples(int32_t frequency1, int32_t frequency2, int16_t* buffer,
                                 int32_t count) RINGOVA_NOEXCEPT;
/* Writes durationMs x 8 samples of DTMF tone 0..16 (0-9, 10 star, 11 hash,
 * 12-15 A-D, 16 = A); an index outside the table, a duration outside
 * 1..65535 or a null buffer write nothing. */
RINGOVA_API void GenerateDTMF(int32_t toneIndex, int32_t durationMs,
                              int16_t* buffer) RINGOVA_NOEXCEPT;

/* ---- Conferences -------------------------------------------------------- */

RINGOVA_API int32_t CreateConference(void) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t DestroyConference(int32_t conferenceId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t StartConference(int32_t conferenceId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t StopConference(int32_t conferenceId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t HoldConference(int32_t conferenceId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t UnholdConference(int32_t conferenceId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t JoinCallToConference(int32_t conferenceId, int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t LeaveCallFromConference(int32_t conferenceId, int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t MuteConferenceParticipant(int32_t conferenceId,
                                              int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t UnmuteConferenceParticipant(int32_t conferenceId,
                                                int32_t callId) RINGOVA_NOEXCEPT;
/* The conference's local user plays to / records from a device of the
 * device list (GetNumberOfAudioDevices): 0, or -2 for an index not in the
 * list or an unknown conference. While the conference runs, the engine's
 * devices move to the choice; when it stops, they return to those it had,
 * unless another device was chosen meanwhile. */
RINGOVA_API int32_t ChangeConferenceOutputDevice(int32_t conferenceId,
                                                 int32_t device) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t ChangeConferenceInputDevice(int32_t conferenceId,
                                                int32_t device) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t IsCallInConference(int32_t conferenceId, int32_t callId) RINGOVA_NOEXCEPT;
RINGOVA_API int32_t GetNumberOfCallsInConference(int32_t conferenceId) RINGOVA_NOEXCEPT;

/* ---- Callback registration (any time; null unregisters) ----------------- */

RINGOVA_API void SetUserRegisteredCbk(RingovaUserRegisteredCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetUserUnregisteredCbk(RingovaUserUnregisteredCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetUserRegistrationFailureCbk(RingovaUserRegistrationFailureCbk cb)
    RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMSubscriberAddCbk(RingovaIMSubscriberAddCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMSubscriberDelCbk(RingovaIMSubscriberDelCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMSubsriberFailureCbk(RingovaIMSubsriberFailureCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMRegisteredCbk(RingovaIMRegisteredCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMUnregisteredCbk(RingovaIMUnregisteredCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMRegistrationFailureCbk(RingovaIMRegistrationFailureCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMBuddyStatusChangedCbk(RingovaIMBuddyStatusChangedCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMBuddyReceivedMessageCbk(RingovaIMBuddyReceivedMessageCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMUnknownBuddyReceivedMessageCbk(RingovaIMUnknownBuddyReceivedMessageCbk cb)
    RINGOVA_NOEXCEPT;
RINGOVA_API void SetIMBuddyMessageFailureCbk(RingovaIMBuddyMessageFailureCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallCreateCbk(RingovaCallCreateCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallCreatedCbk(RingovaCallCreatedCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallAcceptCbk(RingovaCallAcceptCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetEarlyMediaCbk(RingovaEarlyMediaCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallCodecNegotiatedCbk(RingovaCallCodecNegotiatedCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallRingingCbk(RingovaCallRingingCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallRejectCbk(RingovaCallRejectCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallHoldCbk(RingovaCallHoldCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallUnholdCbk(RingovaCallUnholdCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallHangupCbk(RingovaCallHangupCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallTransferCbk(RingovaCallTransferCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallTransferSucceededCbk(RingovaCallTransferSucceededCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallTransferFailureCbk(RingovaCallTransferFailureCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallRecvAudioCbk(RingovaCallRecvAudioCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallSendAudioCbk(RingovaCallSendAudioCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallRecvDTMFCbk(RingovaCallRecvDTMFCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallCodecChangedCbk(RingovaCallCodecChangedCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallFailureCbk(RingovaCallFailureCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetUnknownCallCbk(RingovaUnknownCallCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallRecvURLCbk(RingovaCallRecvURLCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallRecvTextCbk(RingovaCallRecvTextCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallLeftConference(RingovaCallLeftConferenceCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetAudioDeviceAddedCbk(RingovaAudioDeviceAddedCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetAudioDeviceRemovedCbk(RingovaAudioDeviceRemovedCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetStunNetworkDiscoveredCbk(RingovaStunNetworkDiscoveredCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetStunPortReadyCbk(RingovaStunPortReadyCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetDebugLogCbk(RingovaDebugLogCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetGeneralFailureCbk(RingovaGeneralFailureCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetCallAudioLevelsCbk(RingovaCallAudioLevelsCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetAudioInputLevelChangeCbk(RingovaAudioInputLevelChangeCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetAudioOutputLevelChangeCbk(RingovaAudioOutputLevelChangeCbk cb) RINGOVA_NOEXCEPT;
RINGOVA_API void SetAudioMicBoostChangedCbk(RingovaAudioMicBoostChangedCbk cb) RINGOVA_NOEXCEPT;

/* ---- Ciphers, digests, random keys (no InitCallManager needed) ---------- */

/* Key size index 0, 1, 2: keys of 16, 24, 32 bytes read from key. */
#define RINGOVA_AES_KEY_BYTES(index) ((index) == 0 ? 16 : (index) == 1 ? 24 : 32)

/* Bytes the output of AESEncryptDataInCBCMode() needs for an input of
 * length bytes: Base64 of the zero-padded cipher text, a line break after
 * every 64 characters and at the end, and the terminating zero. Twice the
 * length plus 33 is always enough. */
#define RINGOVA_AES_TEXT_CAPACITY(length)          \
    ((((((length) + 15) / 16 * 16) + 2) / 3 * 4) + \
     (((((((length) + 15) / 16 * 16) + 2) / 3 * 4) + 63) / 64) + 1)

/* Encrypts length bytes with AES-CBC (zero IV, zero padding to 16 bytes) and
 * writes the Base64 text, zero-terminated, to output, which must hold
 * RINGOVA_AES_TEXT_CAPACITY(length) bytes. 0, or -1 for a null pointer, a
 * length below 1 or a key size index outside 0..2 (output untouched). */
RINGOVA_API int32_t AESEncryptDataInCBCMode(const uint8_t* input, char* output, int32_t length,
                                            const uint8_t* key,
                                            int32_t keySizeIndex) RINGOVA_NOEXCEPT;
/* Decodes length characters of Base64 text and decrypts them into output,
 * which must hold length bytes: the plain text with its zero padding, then
 * one more zero byte, so the result always ends a zero-terminated string.
 * The input is not modified. 0; -1 as above; -2 when the text is not Base64
 * of a whole number of AES blocks. */
RINGOVA_API int32_t AESDecryptDataInCBCMode(const char* input, uint8_t* output, int32_t length,
                                            const uint8_t* key,
                                            int32_t keySizeIndex) RINGOVA_NOEXCEPT;
/* Fills output with RINGOVA_AES_KEY_BYTES(keySizeIndex) random bytes. 0; -1
 * for a null buffer or an index outside 0..2; -2 when the generator fails. */
RINGOVA_API int32_t GeneratePseudoRandomAESKey(uint8_t* output,
                                               int32_t keySizeIndex) RINGOVA_NOEXCEPT;
/* Digest algorithm index: 0 MD5 (16 bytes), 1 SHA-1 (20), 2 SHA-256 (32). */
#define RINGOVA_DIGEST_MAX_BYTES 32
/* Writes the digest to output and its size to *outputLength. 0, or -1 for
 * another index, a null pointer or a negative length. */
RINGOVA_API int32_t DigestData(const void* data, int32_t length, int32_t algorithm, uint8_t* output,
                               int32_t* outputLength) RINGOVA_NOEXCEPT;
/* As DigestData() over a file's content; -1 also when it cannot be read. */
RINGOVA_API int32_t DigestFile(const char* fileName, int32_t algorithm, uint8_t* output,
                               int32_t* outputLength) RINGOVA_NOEXCEPT;
/* Not offered: answers -2. */
RINGOVA_API int32_t RSADecryptData(const uint8_t* input, int32_t length, uint8_t* output,
                                   const char* privateKey) RINGOVA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* RINGOVA_ENGINE_H */
