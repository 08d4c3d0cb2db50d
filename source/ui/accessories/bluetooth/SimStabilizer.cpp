/*
 * Simulates a stabilizer that takes line-based AT commands and one query in the "+QR," form.
 * frameEnd() finds where a command ends, and answer() compares the whole command, terminator
 * included, so both must agree on the ending. Offsets and the tracking switch are kept for the
 * getters; battery and tracking state come from the description.
 */
#include "SimStabilizer.h"

#include "AccessoryText.h"

namespace nl {

namespace {
bool twoNumbers(const std::string& text, int& a, int& b)
{
    const auto parts = splitString(text, ",");
    // Exactly two parts are needed: "-12,7" gives -12 and 7, while "5" or "1,2,3" fails.
    return parts.size() == 2 && parts[0].find_first_not_of("-0123456789") == std::string::npos &&
           parts[1].find_first_not_of("-0123456789") == std::string::npos && readInt(parts[0], a) &&
           readInt(parts[1], b);
}
} // namespace

SimStabilizer::SimStabilizer(const SimAccessoryDescription& description) : SimAccessory(description) {}

std::vector<BleService> SimStabilizer::services() const
{
    auto list = SimAccessory::services();
    list.push_back({"0000ffb0-0000-1000-8000-00805f9b34fb",
                    {"0000ffb2-0000-1000-8000-00805f9b34fb", "0000ffb1-0000-1000-8000-00805f9b34fb"}});
    return list;
}

std::size_t SimStabilizer::frameEnd(const std::string& buffer) const
{
    // The two command forms end differently, so the start of the buffer picks the terminator.
    // "AT+BAT?\n" gives 8; an unfinished command gives 0.
    const char terminator = buffer.rfind("+QR,", 0) == 0 ? ';' : '\n';
    const auto end = buffer.find(terminator);
    return end == std::string::npos ? 0 : end + 1;
}

std::vector<SimAccessory::Out> SimStabilizer::answer(const std::string& c)
{
    using std::chrono::milliseconds;
    const auto say = [](const std::string& text) { return std::vector<Out>{{milliseconds(0), text}}; };
    const std::string offset = "AT+AGOFSET=";
    int a = 0;
    int b = 0;
    if (c == "+QR,VERSION;") {
        return say("+DATA=STABILIZER,V" + firmware("2.05") + "\r\n");
    }
    // The last character cut off is the newline. The offsets change only if both numbers can be
    // read, and success sends no reply.
    if (c.rfind(offset, 0) == 0 && twoNumbers(c.substr(offset.size(), c.size() - offset.size() - 1), a, b)) {
        m_x = a;
        m_y = b;
        return {};
    }
    if (c == "AT+TRACE_EN=0\n" || c == "AT+TRACE_EN=1\n") {
        // "AT+TRACE_EN=" has 12 characters, so index 12 is the digit.
        m_trackingEnabled = c[12] - '0';
        return say("OK\r\n");
    }
    if (c == "AT+TRACE?\n") {
        // Reports the described state, which switching TRACE_EN does not change.
        return say(std::string("+TRACE:") + (description().tracking ? "1" : "0") + "\r\n");
    }
    if (c == "AT+TRACE_EN?\n") {
        return say("+TRACE_EN:" + std::to_string(m_trackingEnabled) + "\r\n");
    }
    if (c == "AT+BAT?\n") {
        return say("+BAT:" + std::to_string(description().battery) + "\r\n");
    }
    return say("ERROR\r\n");
}

int SimStabilizer::offsetX() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_x;
}

int SimStabilizer::offsetY() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_y;
}

int SimStabilizer::trackingEnabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trackingEnabled;
}

} // namespace nl
