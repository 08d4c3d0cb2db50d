/*
 * Answers property reads and writes by fetching the main view, moving data between it and the
 * caller's NavValue, and returning a navresult code. The view is looked up anew on each call that
 * needs it, and such calls are refused while there is none; fixed answers, such as the coordinate
 * system, need no view. A camera write goes to the view and then asks for a redraw, while a
 * command write is parsed as an action number and triggers that action. Several properties have
 * accessors that do no more than return a fixed refusal.
 */
#include "CNavlibInf.h"

#include "ASGLWidgetContainer.h"

#include <QAction>
#include <QDebug>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// The accessors answer the navigation side's property requests for the
// main view. Every one but the camera write (called on every move) writes
// the property's name to the debug stream.

namespace {

void trace(const char* property)
{
    qDebug() << "navigation property" << (property != nullptr ? property : "(null)");
}

// A write must carry the property's own type; anything else is refused and
// changes nothing.
bool hasType(const NavValue* value, int type)
{
    return value != nullptr && value->type == type;
}

// Sets the type itself, so the caller may pass a record still at Auto. Null is refused here, which
// is why the accessors with fixed matrices pass their pointer on unchecked.
std::uint32_t setMatrix(NavValue* value, const std::array<double, 16>& matrix)
{
    if (value == nullptr) {
        return navresult::kNotPermitted;
    }
    value->type = NavValue::Matrix;
    value->matrix = matrix;
    return navresult::kOk;
}

std::uint32_t setFlag(NavValue* value, bool flag)
{
    if (value == nullptr) {
        return navresult::kNotPermitted;
    }
    value->type = NavValue::Bool;
    value->flag = flag;
    return navresult::kOk;
}

} // namespace

const std::array<double, 16>& CNavlibInf::coordinateSystem()
{
    // With row vectors this takes a world point (x, y, z) to (x, z, -y): (1, 2, 3) becomes (1, 3,
    // -2). World z is thus the device's y axis, its vertical, which moveCamera reads back from
    // elements 1, 5 and 9.
    static const std::array<double, 16> matrix{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    return matrix;
}

const std::array<double, 16>& CNavlibInf::frontView()
{
    // The transpose of coordinateSystem, and so its inverse. Read as a camera, its y axis is world
    // z and its z axis is world -y, so it looks along +y with z up.
    static const std::array<double, 16> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    return matrix;
}

std::uint32_t CNavlibInf::GetCameraMatrix(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    ASGLWidgetContainer* view = mainViewContainer();
    if (view == nullptr || value == nullptr) {
        return navresult::kNotPermitted;
    }
    std::array<double, 16> matrix{};
    view->cameraMatrix(matrix);
    return setMatrix(value, matrix);
}

std::uint32_t CNavlibInf::SetCameraMatrix(std::int64_t, const char*, NavValue* value)
{
    ASGLWidgetContainer* view = mainViewContainer();
    // A record still at Auto is refused here, unlike in the read accessors.
    if (view == nullptr || !hasType(value, NavValue::Matrix)) {
        return navresult::kNotPermitted;
    }
    view->setCameraMatrix(value->matrix);
    view->requestRedraw();
    return navresult::kOk;
}

std::uint32_t CNavlibInf::GetCoordinateSystem(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    return setMatrix(value, coordinateSystem());
}

std::uint32_t CNavlibInf::GetFrontView(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    return setMatrix(value, frontView());
}

std::uint32_t CNavlibInf::GetIsViewPerspective(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    ASGLWidgetContainer* view = mainViewContainer();
    if (view == nullptr) {
        return navresult::kNotPermitted;
    }
    return setFlag(value, !view->isOrthographic());
}

std::uint32_t CNavlibInf::GetModelExtents(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    ASGLWidgetContainer* view = mainViewContainer();
    if (view == nullptr || value == nullptr) {
        return navresult::kNotPermitted;
    }
    // The corners are passed on as they come, without a test of their order. The navigator's
    // modelSize makes that test before it uses them.
    const std::array<float, 6> box = view->modelBoundingBox();
    value->type = NavValue::Box;
    for (int i = 0; i < 6; ++i) {
        value->box[i] = box[i];
    }
    return navresult::kOk;
}

std::uint32_t CNavlibInf::GetPivotPosition(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    ASGLWidgetContainer* view = mainViewContainer();
    if (view == nullptr || value == nullptr) {
        return navresult::kNotPermitted;
    }
    // In single precision: the empty box's extreme corners cancel to the
    // origin.
    const std::array<float, 6> box = view->modelBoundingBox();
    value->type = NavValue::Point;
    for (int i = 0; i < 3; ++i) {
        // The middle of the box: a lower x of -2 and an upper x of 6 give 2.
        value->point[i] = (box[i] + box[i + 3]) * 0.5f;
    }
    return navresult::kOk;
}

std::uint32_t CNavlibInf::IsUserPivot(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    return setFlag(value, true);
}

std::uint32_t CNavlibInf::GetPivotVisible(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    return setFlag(value, true);
}

std::uint32_t CNavlibInf::GetIsSelectionEmpty(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    return setFlag(value, true);
}

std::uint32_t CNavlibInf::GetCameraTarget(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNoData;
}

std::uint32_t CNavlibInf::SetCameraTarget(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    // The two codes tell a write of the right type from one of a wrong type; neither changes the
    // view.
    return hasType(value, NavValue::Point) ? navresult::kNotSupported : navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::GetViewExtents(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetViewExtents(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::GetViewFrustum(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    // Only the type of an Auto record is filled in, not the numbers, and the read is still
    // refused. A caller must go by the result code.
    if (value != nullptr && value->type == NavValue::Auto) {
        value->type = NavValue::Frustum;
    }
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetViewFrustum(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    return hasType(value, NavValue::Frustum) ? navresult::kNotSupported : navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetPivotPosition(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetPivotVisible(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetHitLookFrom(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetHitDirection(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetHitAperture(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::GetHitLookAt(std::int64_t, const char* property, NavValue*)
{
    trace(property);
    return navresult::kNotPermitted;
}

std::uint32_t CNavlibInf::SetActiveCommand(std::int64_t, const char* property, NavValue* value)
{
    trace(property);
    if (value == nullptr || (value->type != NavValue::String && value->type != NavValue::CString)
        || value->text == nullptr) {
        return navresult::kNotPermitted;
    }
    // strnlen stops at the length or at a zero, whichever comes first, so "201" is read the same
    // with a length of 3 or 4.
    const std::string text(value->text, strnlen(value->text, value->textLength));
    qDebug() << "navigation command" << text.c_str();
    return runCommand(text);
}

std::uint32_t CNavlibInf::runCommand(const std::string& text)
{
    if (text.empty()) {
        return navresult::kNotPermitted;
    }
    // A decimal number, white space and a sign before it allowed, anything
    // after it ignored; a text without one is no command.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol leaves errno alone on success, so a stale ERANGE from an earlier call would look like
    // an overflow here.
    errno = 0;
    const long id = std::strtol(begin, &end, 10);
    // Where long has 64 bits, 3000000000 parses without ERANGE yet does not fit an int; the
    // INT_MIN and INT_MAX tests catch it before the cast.
    if (end == begin || errno == ERANGE || id < INT_MIN || id > INT_MAX) {
        return navresult::kNotPermitted;
    }
    QAction* action = mainAction(static_cast<int>(id));
    if (action == nullptr) {
        return navresult::kNotPermitted;
    }
    // kOk says that the action was found and triggered; what the action then achieved is not
    // reported.
    action->activate(QAction::Trigger);
    return navresult::kOk;
}
