// A clock that stands still until the test moves it; installed as the process clock while it lives.
#pragma once

#include "varnolek/utils/clock.h"

#include <atomic>
#include <chrono>

namespace varnolek::testing {

class FixedClock final : public utils::Clock {
public:
    explicit FixedClock(utils::LocalDateTime start) : us_(start.epoch_microseconds()) { utils::set_clock(this); }
    ~FixedClock() override { utils::set_clock(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    utils::LocalDateTime now() const override { return utils::LocalDateTime::from_epoch_microseconds(us_.load()); }
    void set(utils::LocalDateTime t) { us_.store(t.epoch_microseconds()); }
    void advance(std::chrono::microseconds d) { us_.fetch_add(d.count()); }

private:
    std::atomic<std::int64_t> us_;
};

}  // namespace varnolek::testing
