// A pseudo-terminal for a program the bench runs as an operator would, in a
// terminal: the program writes to its slave (so its standard error is a
// terminal and its rows are redrawn in place), and a thread here reads the
// master and throws what comes away, so that the program never waits for a
// reader.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace bench {

class CBenchTerminal {
public:
    CBenchTerminal() = default;
    ~CBenchTerminal();  // Close()
    CBenchTerminal(const CBenchTerminal&) = delete;
    CBenchTerminal& operator=(const CBenchTerminal&) = delete;

    // Opens the pair, `columns` wide, and starts reading; false with the
    // reason in `error`.
    bool Open(int columns, std::string& error);
    // The slave, to be given to the program as its output and error.
    int Slave() const { return m_slave; }
    // Bytes the program wrote so far.
    long long BytesRead() const { return m_bytes.load(); }
    // Stops reading and closes both ends.
    void Close();

private:
    void Drain();

    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};  // written to end the reading thread
    std::atomic<long long> m_bytes{0};
    std::thread m_reader;
};

}  // namespace bench
