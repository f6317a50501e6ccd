// What a long job on a worker shares with the screen that waits for it: how far it has come, and
// whether the user asked it to stop.
//
//   void save(..., utils::JobControl& control) {
//       control.set_total(int(items.size()));
//       for (...) { control.check(); ...; control.advance(); }
//   }
#pragma once

#include <atomic>
#include <exception>

namespace varnolek::utils {

// Thrown by a job that stops because it was cancelled; whoever waits for it says nothing more.
class JobCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "the job was cancelled"; }
};

class JobControl {
public:
    // Steps of the job; 0 while it is in a step whose length it cannot tell.
    void set_total(int total) { total_ = total; }
    int total() const { return total_; }
    void set_done(int done) { done_ = done; }
    void advance(int steps = 1) { done_ += steps; }
    int done() const { return done_; }
    // The count itself, for a job that counts on an atomic of its own.
    std::atomic<int>& done_counter() { return done_; }

    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // Throws JobCancelled once cancel() was called.
    void check() const {
        if (cancelled_) throw JobCancelled();
    }

private:
    std::atomic<int> total_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace varnolek::utils
