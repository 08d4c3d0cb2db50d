/*
 * Forwards OpenSceneGraph's messages to the program's log: the installer registers one handler,
 * which trims every message and logs it at the level that the severity switch picks.
 */
#include "OsgNotify.h"

#include "Logger.h"

#include <osg/Notify>

#include <memory>
#include <mutex>
#include <string>

namespace nl {

namespace {

class LogNotifyHandler : public osg::NotifyHandler
{
public:
    LogNotifyHandler() : m_logger(Logger::get("osg")) {}

    void notify(osg::NotifySeverity severity, const char* message) override
    {
        std::string text = message != nullptr ? message : "";
        // OSG messages usually end in a newline; one made only of line ends becomes empty and is
        // dropped.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.empty()) {
            return;
        }
        m_logger->log(static_cast<spdlog::level::level_enum>(osgSeverityLogLevel(severity)), text);
    }

private:
    std::shared_ptr<Logger> m_logger;
};

} // namespace

int osgSeverityLogLevel(int severity)
{
    switch (severity) {
    case osg::FATAL:
        return 5;
    case osg::WARN:
        return 3;
    // ALWAYS has the lowest number of OSG's severities, so levels are matched by name, not by
    // order.
    case osg::ALWAYS:
    case osg::NOTICE:
        return 2;
    case osg::INFO:
        return 1;
    default:
        return 0;
    }
}

void installOsgNotifyHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { osg::setNotifyHandler(new LogNotifyHandler); });
}

} // namespace nl
