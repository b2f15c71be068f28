// Binds a consumer to the run on this thread.
//
// The callbacks of a run carry no context: the row callback takes the text
// alone, and the slots of of_s are fixed by the dump format. A consumer that
// needs its own object in them binds it for the length of the run, and the
// callbacks ask for the bound object:
//
//   std::int32_t append(const char* text) {
//       RunBinding<Output>::current().text += text;
//       return 0;
//   }
//   ...
//   RunBinding<Output> bound(output);
//   if (!bound) return busy;  // a callback of this kind of run started another
//   run_report(dump, append, kReportText);
//
// One object per kind of consumer and thread: a second binding of the same
// kind while the first is in force (a callback that starts a run of its own
// kind) is refused, and binds nothing. The binding ends with its scope,
// leaving the thread as it was before.
#pragma once

namespace mvprot {

template <class Consumer>
class RunBinding {
public:
// The consumer is mostly a local of the caller; the binding's destructor
// takes its address back out of the slot before the local goes, which GCC's
// dangling-pointer analysis does not follow.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    explicit RunBinding(Consumer& consumer) noexcept : bound_(slot() == nullptr) {
        if (bound_) slot() = &consumer;
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
    ~RunBinding() {
        if (bound_) slot() = nullptr;
    }
    RunBinding(const RunBinding&) = delete;
    RunBinding& operator=(const RunBinding&) = delete;

    // False when the binding was refused: a consumer of this kind was
    // already bound on this thread.
    explicit operator bool() const noexcept { return bound_; }

    // The consumer bound on this thread. Only the callbacks of a bound run
    // may ask.
    static Consumer& current() noexcept { return *slot(); }

private:
    static Consumer*& slot() noexcept {
        thread_local Consumer* bound = nullptr;
        return bound;
    }

    bool bound_;
};

}  // namespace mvprot
