// Every event kind travels queue -> dispatch table -> handler slot ->
// callback entry and arrives with the right arguments; strings and buffers
// are valid during the callback and released with the record.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "appl_event.h"
#include "appl_event_queue.h"
#include "application_handlers.h"
#include "callback_entries.h"
#include "callback_table.h"

namespace {

std::vector<std::string>& deliveries() {
    static std::vector<std::string> log;
    return log;
}

void format(std::ostream& out, int32_t value) {
    out << value;
}
void format(std::ostream& out, uint8_t value) {
    out << "b" << static_cast<int>(value);
}
void format(std::ostream& out, double value) {
    out << "d" << value;
}
void format(std::ostream& out, const char* text) {
    out << (text != nullptr ? "'" + std::string(text) + "'" : std::string("null"));
}
void format(std::ostream& out, void* pointer) {
    out << "p" << pointer;
}
void format(std::ostream& out, RingovaAudioBuffer* buffer) {
    out << "audio[";
    const auto* bytes = static_cast<const uint8_t*>(buffer->data);
    for (int32_t i = 0; i < buffer->size; ++i) {
        out << static_cast<int>(bytes[i]) << (i + 1 < buffer->size ? " " : "");
    }
    out << "]";
}

template <std::size_t Entry, typename Callback>
struct Recorder;

template <std::size_t Entry, typename... Args>
struct Recorder<Entry, void (*)(Args...)> {
    static void call(Args... args) {
        std::ostringstream out;
        out << Entry << ":";
        const char* separator = "";
        ((out << separator, format(out, args), separator = ","), ...);
        deliveries().push_back(out.str());
    }
};

class EventDelivery : public ::testing::Test {
  protected:
    void SetUp() override {
        deliveries().clear();
#define RINGOVA_RECORD_ENTRY(entry, setter, type) table_.set(entry, &Recorder<entry, type>::call);
        RINGOVA_CALLBACK_ENTRIES(RINGOVA_RECORD_ENTRY)
#undef RINGOVA_RECORD_ENTRY
    }

    std::vector<std::string> deliver(std::unique_ptr<ApplEvent> event) {
        deliveries().clear();
        queue_.post(std::move(event));
        queue_.dispatch();
        EXPECT_EQ(queue_.size(), 0U);
        return deliveries();
    }

    CallbackTable table_;
    ApplicationHandlers handlers_{table_};
    ApplEventQueue queue_{handlers_};
};

struct Case {
    int32_t kind;
    std::function<void(ApplEvent&)> fill;
    const char* expected;  // null: no callback at all
};

std::string pointerText(void* pointer) {
    std::ostringstream out;
    out << "p" << pointer;
    return out.str();
}

void* const kContext = reinterpret_cast<void*>(0x5EED);

// Words are filled the way producers fill them; unused words hold markers
// (70 + index) so that reading the wrong word shows.
std::vector<Case> cases() {
    using Words = std::vector<std::pair<std::size_t, int32_t>>;
    const auto ints = [](Words values) {
        return [values](ApplEvent& e) {
            for (std::size_t i = 0; i < ApplEvent::kWordCount; ++i) {
                e.setNumber(i, 70 + static_cast<int32_t>(i));
            }
            for (const auto& [index, value] : values) {
                e.setNumber(index, value);
            }
        };
    };
    const auto with = [ints](Words values, std::function<void(ApplEvent&)> more) {
        return [base = ints(values), more](ApplEvent& e) {
            base(e);
            more(e);
        };
    };
    static const std::string stunReady = "38:9,-1," + pointerText(kContext) + ",0";
    return {
        {0, with({{0, 5}, {4, -1}, {5, -1}}, [](ApplEvent& e) { e.setText(3, "sip:a@b"); }),
         "0:5,'sip:a@b',-1,-1"},
        {1, ints({{0, 5}}), "1:5"},
        {2, ints({{0, 5}}), nullptr},
        {3, ints({{0, 5}, {1, 7}, {2, 403}}), "2:5,1,403"},
        {3, ints({{0, 5}, {1, 0}, {2, 408}}), "2:5,0,408"},
        {4, with({{0, 11}, {2, 5}}, [](ApplEvent& e) { e.setText(3, "100"); }), "13:5,11,'100'"},
        {5, with({{0, 11}, {2, 5}}, [](ApplEvent& e) { e.setText(3, "bob"); }), "14:5,11,'bob'"},
        {6, ints({{0, 11}}), "18:11"},
        {7, ints({{0, 11}, {2, 3}}), "16:11,3"},
        {8, ints({{0, 11}, {2, 8}}), "15:11,8,8"},
        {9, ints({{0, 11}, {2, 21}}), "19:11,21"},
        {10, ints({{0, 11}}), "20:11"},
        {11, ints({{0, 11}}), "21:11"},
        {12, ints({{0, 11}, {2, 16}}), "22:11,16"},
        {13, with({{0, 11}}, [](ApplEvent& e) { e.setText(2, "sip:c@d"); }), "23:11,'sip:c@d'"},
        {13, with({{0, 11}}, [](ApplEvent& e) { e.setText(2, nullptr); }), "23:11,null"},
        {14, ints({{0, 11}}), "24:11"},
        {15, ints({{0, 11}, {2, 31}}), "25:11,31"},
        {16, ints({{0, 11}, {2, 3}}), nullptr},
        {17, ints({{0, 11}, {2, 4}}), "29:11,4"},
        {18, ints({{0, 11}, {2, 0}}), "17:11,0"},
        {19, with({{0, 11}}, [](ApplEvent& e) { e.setText(2, "http://x"); }), "32:11,'http://x'"},
        {20, with({{0, 11}}, [](ApplEvent& e) { e.setText(2, "hello"); }), "33:11,'hello'"},
        {21, with({{0, -1}}, [](ApplEvent& e) { e.setReal(2, -12.5).setReal(4, -99); }),
         "41:-1,d-12.5,d-99"},
        {22, ints({{0, 11}, {2, 34}}), "30:11,34"},
        {23, with({{0, 11}}, [](ApplEvent& e) { e.setText(2, "first").setText(3, "second"); }),
         "31:11,'first','second'"},
        {24,
         with({{0, 11}},
              [](ApplEvent& e) {
                  e.setAudio(2, {1, 2, 3});
              }),
         "27:11,audio[1 2 3]"},
        {25, with({{0, 11}}, [](ApplEvent& e) { e.setAudio(2, {9}); }), "26:11,audio[9]"},
        {26, ints({{0, 11}, {2, 0x135}}), "28:11,b53"},
        {27, ints({{0, 11}, {2, 41}}), "30:11,41"},
        {28, ints({{0, 11}, {1, 3}}), "34:11,3"},
        {29, with({{0, 6}}, [](ApplEvent& e) { e.setText(1, "s1"); }), "3:6,'s1'"},
        {30, ints({{0, 6}}), "4:6"},
        {31, with({{0, 6}}, [](ApplEvent& e) { e.setText(1, "s2"); }), "5:6,'s2'"},
        {32, with({{0, 6}}, [](ApplEvent& e) { e.setText(1, "s3"); }), "6:6,'s3'"},
        {33, ints({{0, 6}}), "7:6"},
        {34, with({{0, 6}}, [](ApplEvent& e) { e.setText(1, "s4"); }), "8:6,'s4'"},
        {35, ints({{0, 6}, {1, 2}}), "9:6,2"},
        {36, with({{0, 6}}, [](ApplEvent& e) { e.setText(1, "s5"); }), "10:6,'s5'"},
        {37, with({}, [](ApplEvent& e) { e.setText(1, "buddy").setText(2, "msg"); }),
         "11:'buddy','msg'"},
        {38, with({{0, 6}}, [](ApplEvent& e) { e.setText(1, "s6"); }), "12:6,'s6'"},
        {39, with({{1, 2}, {2, 0x301}}, [](ApplEvent& e) { e.setText(0, "Headset"); }),
         "35:'Headset',2,b1"},
        {40, with({}, [](ApplEvent& e) { e.setText(0, "Headset"); }), "36:'Headset'"},
        {41, with({{0, 0x102}}, [](ApplEvent& e) { e.setReal(2, 0.25); }), "42:b2,d0.25"},
        {42, with({{0, 3}}, [](ApplEvent& e) { e.setReal(2, 0.75); }), "43:b3,d0.75"},
        {43, ints({{0, 4}, {2, 1}}), "44:b4,1"},
        {44, ints({{0, 9}, {1, 5}}), "37:9,5"},
        {45, with({{0, 9}, {1, -1}, {3, 0}}, [](ApplEvent& e) { e.setPointer(2, kContext); }),
         stunReady.c_str()},
        {46, with({}, [](ApplEvent& e) { e.setText(0, "debug line"); }), "39:'debug line'"},
        {47, with({{0, 2}}, [](ApplEvent& e) { e.setText(1, "bind failed"); }),
         "40:2,'bind failed'"},
        {48, ints({{0, 1}}), nullptr},
        {-1, ints({{0, 1}}), nullptr},
        {1000, ints({{0, 1}}), nullptr},
    };
}

TEST_F(EventDelivery, EveryKindReachesItsCallbackWithItsArguments) {
    for (const Case& c : cases()) {
        auto event = std::make_unique<ApplEvent>(static_cast<EventKind>(c.kind));
        c.fill(*event);
        const std::vector<std::string> got = deliver(std::move(event));
        if (c.expected == nullptr) {
            EXPECT_TRUE(got.empty()) << "kind " << c.kind << " called " << got.front();
        } else {
            EXPECT_EQ(got, std::vector<std::string>{c.expected}) << "kind " << c.kind;
        }
    }
}

TEST_F(EventDelivery, ClearedTableDrainsEverythingAndCallsNothing) {
    table_.clear();
    for (const Case& c : cases()) {
        auto event = std::make_unique<ApplEvent>(static_cast<EventKind>(c.kind));
        c.fill(*event);
        queue_.post(std::move(event));
    }
    queue_.dispatch();
    EXPECT_EQ(queue_.size(), 0U);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(EventDelivery, DefaultTableSwallowsAllButTheLevelEntries) {
    table_.setDefaults();
    for (std::size_t entry = 0; entry < CallbackTable::kEntryCount; ++entry) {
        EXPECT_EQ(table_.isSet(entry), entry < 41) << "entry " << entry;
    }
    for (const Case& c : cases()) {
        auto event = std::make_unique<ApplEvent>(static_cast<EventKind>(c.kind));
        c.fill(*event);
        queue_.post(std::move(event));
    }
    queue_.dispatch();
    EXPECT_TRUE(deliveries().empty()) << "the defaults do nothing";
}

TEST_F(EventDelivery, UnregisteringOneEntrySilencesOnlyIt) {
    table_.set<RingovaCallRingingCbk>(18, nullptr);
    queue_.post(std::make_unique<ApplEvent>(EventKind::CallRinging));
    auto hold = std::make_unique<ApplEvent>(EventKind::CallHold);
    hold->setNumber(0, 4);
    queue_.post(std::move(hold));
    queue_.dispatch();
    EXPECT_EQ(deliveries(), std::vector<std::string>{"20:4"});
}

}  // namespace
