#pragma once

namespace cardbench {

// A descriptor that select(), poll(), an asyncio loop's add_reader or a Qt
// socket notifier can watch: readable while it is set. An eventfd on Linux.
// Set and Clear are cheap and never block; the owner calls them under its
// own lock so that the descriptor follows its state exactly.
class ReadyDescriptor {
public:
    ReadyDescriptor(); // throws std::system_error when none can be made
    ~ReadyDescriptor();
    ReadyDescriptor(const ReadyDescriptor&) = delete;
    ReadyDescriptor& operator=(const ReadyDescriptor&) = delete;

    int Descriptor() const { return fd_; }
    void Set();
    void Clear();

private:
    int fd_;
    bool set_ = false;
};

} // namespace cardbench
