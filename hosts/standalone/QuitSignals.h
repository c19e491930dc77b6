#pragma once

// The signals that ask the application to end (SIGTERM from a logout or shutdown, SIGINT from
// a terminal, SIGHUP from a closed terminal), turned into a readable descriptor: the handler
// only writes one byte into a pipe, and the message loop, which watches the pipe's other end,
// does the quitting. No JUCE here.

namespace orvalund
{

class QuitSignals
{
public:
    // Installs the handlers; only one instance may exist at a time.
    QuitSignals();
    // Puts the previous handlers back.
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe could not be made; the signals then keep their previous handling.
    bool installed() const { return readEnd >= 0; }
    // Readable once a signal has arrived.
    int descriptor() const { return readEnd; }
    // Empties the pipe; true when a signal had arrived since the last call. Never blocks.
    bool takeRequest();

private:
    int readEnd = -1;
    int writeEnd = -1;
};

} // namespace orvalund
