// The zr_ C functions: each a shim over the engine. No exception leaves
// here; one that escapes the engine (memory exhausted) is reported as 4000.
#include "engine.h"
#include "services.h"
#include "vcdx/codes.h"
#include "vte/zr.h"

#include <algorithm>
#include <cstring>
#include <string>

using vte::Engine;

namespace {

// Runs body and returns its result; any exception becomes the error E_ALLOC_VTE and the value
// failed. R is taken from failed, so body's result must convert to it, and 0L or -1L give a long
// result.
template <class R, class Body>
R guarded(R failed, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        // Reporting can itself throw; swallowing that keeps the function noexcept, where an
        // escaping exception would end the process.
        try {
            Engine::instance().errors().report(E_ALLOC_VTE, nullptr);
        } catch (...) {
        }
        // The caller gets failed, and the report above leaves E_ALLOC_VTE for zr_LastError when it
        // succeeded.
        return failed;
    }
}

// Maps the engine's bool results onto the 1 or 0 the C callers receive.
int yes(bool ok)
{
    return ok ? 1 : 0;
}

// pick receives the field's description. A result of 0 stands both for an unknown field (fieldAt
// returned null) and for an exception. Captureless lambdas convert to this function pointer.
int fieldItem(int field, int (*pick)(const vte::FieldInfo&))
{
    return guarded(0, [&] {
        const vte::FieldInfo* info = Engine::instance().fieldAt(field);
        return info ? pick(*info) : 0;
    });
}

} // namespace

extern "C" {

// ---- engine, driver and errors ----

const char* zr_Version(void)
{
    // Gives an empty string rather than null on failure, so the result can always be read as text.
    return guarded<const char*>("", [] { return Engine::instance().version(); });
}

int zr_SetStringType(int type)
{
    return guarded(1, [&] {
        // Only type 1 is accepted. Any other is reported as an error, yet the call still returns
        // 1, so the refusal shows only through zr_LastError. The temporary string lives until the
        // end of the full expression, so c_str stays valid during report.
        if (type != 1)
            Engine::instance().errors().report(E_SYSPROP_VALUE, ("string type " + std::to_string(type)).c_str());
        else
            Engine::instance().errors().clear();
        return 1;
    });
}

int zr_ErrorLevel(int level)
{
    return guarded(0, [&] { return Engine::instance().errors().setLevel(level); });
}

int zr_LoadDriver(const char* nameOrPath)
{
    return guarded(0, [&] { return yes(Engine::instance().loadDriver(nameOrPath)); });
}

void zr_SetErrorCallback(ZrErrorCallback callback, void* user)
{
    guarded(0, [&] {
        Engine::instance().errors().setCallback(callback, user);
        return 0;
    });
}

int zr_LastError(void)
{
    // Fails with E_ALLOC_VTE itself, so an exception escaping here still reads as the memory
    // error.
    return guarded<int>(E_ALLOC_VTE, [] { return Engine::instance().errors().code(); });
}

const char* zr_LastMessage(void)
{
    return guarded<const char*>("", [] { return Engine::instance().errors().message(); });
}

// ---- settings ----

int zr_SetDeleted(int hide)
{
    return guarded(0, [&] {
        // The setter cannot fail, so the previous error is cleared here. The result is the old
        // setting (0 or 1), not a success flag.
        Engine::instance().errors().clear();
        return Engine::instance().task().setDeleted(hide != 0);
    });
}

int zr_SetDateFormat(const char* picture)
{
    return guarded(0, [&] { return yes(Engine::instance().setDateFormat(picture)); });
}

int zr_SetEpoch(int year)
{
    return guarded(0, [&] { return yes(Engine::instance().setEpoch(year)); });
}

int zr_SetCentury(int on)
{
    return guarded(0, [&] {
        Engine::instance().errors().clear();
        // Returns 1 when the century was shown before the change, not whether the change took
        // effect.
        return yes(Engine::instance().task().setCentury(on != 0));
    });
}

int zr_SetLockTimeout(int seconds)
{
    return guarded(0, [&] {
        Engine::instance().errors().clear();
        // Always returns 1, because out-of-range seconds are clamped rather than refused.
        Engine::instance().task().setLockTimeout(seconds);
        return 1;
    });
}

int zr_SetMemoBlockSize(int bytes)
{
    return guarded(0, [&] { return yes(Engine::instance().setMemoBlockSize(bytes)); });
}

// ---- work areas ----

int zr_Use(const char* path, const char* alias, int mode, int driverType)
{
    // The engine's int passes through unchanged rather than through yes; 0 also stands for an
    // exception.
    return guarded(0, [&] { return Engine::instance().use(path, alias, mode, driverType); });
}

int zr_Select(int area)
{
    return guarded(0, [&] { return Engine::instance().select(area); });
}

int zr_WorkArea(const char* alias)
{
    return guarded(0, [&] { return Engine::instance().workArea(alias); });
}

int zr_Close(void)
{
    return guarded(0, [] { return yes(Engine::instance().close()); });
}

int zr_CloseAll(void)
{
    return guarded(0, [] { return yes(Engine::instance().closeAll()); });
}

int zr_Create(const char* path, const ZR_FIELDDEF* fields, int count)
{
    // fields and count go to the engine as given; the result is reduced to 1 or 0.
    return guarded(0, [&] { return yes(Engine::instance().create(path, fields, count)); });
}

// ---- movement ----

int zr_GoTop(void)
{
    return guarded(0, [] { return yes(Engine::instance().goTop()); });
}

int zr_GoBottom(void)
{
    return guarded(0, [] { return yes(Engine::instance().goBottom()); });
}

int zr_Go(long record)
{
    return guarded(0, [&] { return yes(Engine::instance().go(record)); });
}

int zr_Skip(long count)
{
    return guarded(0, [&] { return yes(Engine::instance().skip(count)); });
}

long zr_RecNo(void)
{
    // 0L makes the result a long, and 0 also stands for failure.
    return guarded(0L, [] { return Engine::instance().recNo(); });
}

int zr_Bof(void)
{
    // The engine's int comes back as is; an exception gives 0.
    return guarded(0, [] { return Engine::instance().bof(); });
}

int zr_Eof(void)
{
    return guarded(0, [] { return Engine::instance().eof(); });
}

long zr_RecCount(void)
{
    return guarded(0L, [] { return Engine::instance().recCount(); });
}

// ---- records ----

int zr_RecSize(void)
{
    return guarded(0, [] { return Engine::instance().recSize(); });
}

int zr_GetRecord(char* buffer)
{
    // buffer is handed to the engine unchecked; recSize() gives the size the engine reports for
    // the current table.
    return guarded(0, [&] { return yes(Engine::instance().getRecord(buffer)); });
}

int zr_PutRecord(const char* buffer)
{
    return guarded(0, [&] { return yes(Engine::instance().putRecord(buffer)); });
}

int zr_GetField(const char* field, char* buffer, int size)
{
    return guarded(0, [&] {
        // A null name is no field at all, not field number 0.
        return yes(Engine::instance().getField(0, field ? field : "", buffer, size));
    });
}

int zr_GetFieldNum(int field, char* buffer, int size)
{
    return guarded(0, [&] { return yes(Engine::instance().getField(field, nullptr, buffer, size)); });
}

int zr_GetDouble(int field, double* value)
{
    return guarded(0, [&] { return yes(Engine::instance().getDouble(field, value)); });
}

int zr_Replace(const char* field, const char* value)
{
    // As in zr_GetField, number 0 with a name selects by name. zr_ReplaceNum below passes a null
    // name, so the number is used.
    return guarded(0, [&] { return yes(Engine::instance().replace(0, field ? field : "", value)); });
}

int zr_ReplaceNum(int field, const char* value)
{
    return guarded(0, [&] { return yes(Engine::instance().replace(field, nullptr, value)); });
}

int zr_ReplaceDouble(int field, double value)
{
    return guarded(0, [&] { return yes(Engine::instance().replaceDouble(field, value)); });
}

int zr_AppendBlank(void)
{
    return guarded(0, [] { return yes(Engine::instance().appendBlank()); });
}

int zr_Delete(void)
{
    return guarded(0, [] { return yes(Engine::instance().deleteRecord()); });
}

int zr_Recall(void)
{
    return guarded(0, [] { return yes(Engine::instance().recall()); });
}

int zr_Deleted(void)
{
    return guarded(0, [] { return Engine::instance().deleted(); });
}

int zr_MemoKind(int field, long* length)
{
    // -1 on failure keeps it apart from a result of 0.
    return guarded(-1, [&] { return Engine::instance().memoKind(field, length); });
}

long zr_GetMemo(int field, char* buffer, long size)
{
    // -1L on failure keeps it apart from a memo of length 0.
    return guarded(-1L, [&] { return Engine::instance().getMemo(field, buffer, size); });
}

int zr_CopyPicture(int field, unsigned owner)
{
    return guarded(-1, [&] { return Engine::instance().copyPicture(field, owner); });
}

void zr_SetPictureCallback(ZrPictureCallback callback, void* user)
{
    // Not wrapped in guarded; the callback and user pointer are only stored.
    vte::setPictureCallback(callback, user);
}

int zr_Commit(void)
{
    return guarded(0, [] { return yes(Engine::instance().commit()); });
}

int zr_BaseDate(char* buffer, int size)
{
    return guarded(0, [&] { return yes(Engine::instance().baseDate(buffer, size)); });
}

// ---- layout ----

// ---- expressions ----

int zr_EvalTest(const char* expression)
{
    return guarded(0, [&] { return Engine::instance().evalTest(expression); });
}

int zr_EvalString(const char* expression, char* buffer, int size)
{
    return guarded(0, [&] { return yes(Engine::instance().evalString(expression, buffer, size)); });
}

int zr_EvalLogical(const char* expression)
{
    return guarded(-1, [&] { return Engine::instance().evalLogical(expression); });
}

int zr_FieldCount(void)
{
    return guarded(0, [] { return Engine::instance().fieldCount(); });
}

int zr_FieldName(int field, char* buffer, int size)
{
    return guarded(0, [&] {
        // The buffer is checked before the field, so a bad buffer is reported even for an unknown
        // field.
        if (!buffer || size < 1) {
            Engine::instance().errors().report(E_BAD_ADDRESS, "name buffer");
            return 0;
        }
        const vte::FieldInfo* info = Engine::instance().fieldAt(field);
        if (!info)
            return 0;
        // Copies at most size - 1 bytes and always terminates: "CUSTNO" into size 4 gives "CUS".
        const size_t n = std::min(std::strlen(info->name), static_cast<size_t>(size - 1));
        std::memcpy(buffer, info->name, n);
        buffer[n] = '\0';
        return 1;
    });
}

int zr_FieldNum(const char* name)
{
    return guarded(0, [&] { return Engine::instance().fieldNum(name); });
}

int zr_FieldType(int field)
{
    // The letter comes back as its character code, so 'C' is 67; 0 means no such field.
    return fieldItem(field, [](const vte::FieldInfo& f) { return static_cast<int>(f.letter); });
}

int zr_FieldWidth(int field)
{
    return fieldItem(field, [](const vte::FieldInfo& f) { return static_cast<int>(f.width); });
}

int zr_FieldDecimals(int field)
{
    return fieldItem(field, [](const vte::FieldInfo& f) { return static_cast<int>(f.decimals); });
}

int zr_FieldOffset(int field)
{
    // Offsets count from 1, since the status byte sits at 0 in the record image.
    return fieldItem(field, [](const vte::FieldInfo& f) { return static_cast<int>(f.offset); });
}

// ---- facts of the current table ----

int zr_TableVersion(void)
{
    return guarded(0, [] { return Engine::instance().tableVersion(); });
}

int zr_HeaderSize(void)
{
    return guarded(0, [] { return Engine::instance().headerSize(); });
}

int zr_TablePath(char* buffer, int size)
{
    return guarded(0, [&] { return yes(Engine::instance().tablePath(buffer, size)); });
}

// ---- locks ----

int zr_Rlock(long record)
{
    return guarded(0, [&] { return yes(Engine::instance().rlock(record)); });
}

int zr_Flock(void)
{
    return guarded(0, [] { return yes(Engine::instance().flock()); });
}

int zr_Unlock(long record)
{
    return guarded(0, [&] { return yes(Engine::instance().unlock(record)); });
}

int zr_Locked(long record)
{
    // Only an engine result of exactly 1 maps to 1; every other value, failure included, gives 0.
    return guarded(0, [&] { return Engine::instance().locked(record) == 1 ? 1 : 0; });
}

int zr_SetLockScheme(int scheme)
{
    return guarded(0, [&] { return Engine::instance().setLockScheme(scheme); });
}

// ---- settings of seeks ----

int zr_SetSoftSeek(int on)
{
    return guarded(0, [&] { return Engine::instance().setSoftSeek(on != 0); });
}

int zr_SetExact(int on)
{
    return guarded(0, [&] { return Engine::instance().setExact(on != 0); });
}

// ---- settings of queries ----

namespace {

// Switches one query setting of the task state the driver reads; returns
// the previous one.
int switchSetting(uint16_t VCDX_TASKSTATE::*item, int on)
{
    // item points at one of the task state's uint16_t switches. It is read through get() and
    // written through raw(), the same block the driver reads.
    return guarded(0, [&] {
        Engine& e = Engine::instance();
        e.errors().clear();
        // With the setting at 0, on = 5 stores 1 and returns 0.
        const int previous = e.task().get().*item != 0;
        e.task().raw()->*item = on ? 1 : 0;
        return previous;
    });
}

} // namespace

int zr_SetAdditiveQuery(int on)
{
    return switchSetting(&VCDX_TASKSTATE::additiveQuery, on);
}

int zr_SetQueryFieldMatch(int on)
{
    return switchSetting(&VCDX_TASKSTATE::singleFieldMatch, on);
}

int zr_SetQuerySecondPass(int on)
{
    return switchSetting(&VCDX_TASKSTATE::querySecondPass, on);
}

// ---- orders ----

int zr_TagArea(const char* tag)
{
    return guarded(0, [&] { return Engine::instance().tagArea(tag); });
}

int zr_TagName(int order, char* buffer, int size)
{
    return guarded(0, [&] { return yes(Engine::instance().tagName(order, buffer, size)); });
}

int zr_SetOrder(int order)
{
    // -1 on failure, apart from the engine's other results.
    return guarded(-1, [&] { return Engine::instance().setOrder(order); });
}

int zr_IndexKey(char* buffer, int size)
{
    return guarded(0, [&] { return yes(Engine::instance().indexKey(buffer, size)); });
}

int zr_IndexOpen(const char* path)
{
    return guarded(0, [&] { return Engine::instance().indexOpen(path); });
}

int zr_TagCreate(const char* bag, const char* tag, const char* key, const char* condition, int options)
{
    return guarded(0, [&] { return Engine::instance().tagCreate(bag, tag, key, condition, options); });
}

int zr_Seek(const char* key)
{
    // -1 on failure, as with zr_SetOrder.
    return guarded(-1, [&] { return Engine::instance().seek(key); });
}

int zr_Found(void)
{
    return guarded(0, [] { return Engine::instance().found(); });
}

int zr_SetScope(const char* low, const char* high)
{
    return guarded(0, [&] { return yes(Engine::instance().setScope(low, high)); });
}

int zr_Reindex(void)
{
    return guarded(0, [] { return yes(Engine::instance().reindex()); });
}

// ---- queries, counts and locate ----

long zr_Query(const char* expression)
{
    // -1L on failure keeps it apart from a query that matches no records.
    return guarded(-1L, [&] { return Engine::instance().query(expression); });
}

long zr_QueryRecCount(void)
{
    // This and zr_Count both call count().
    return guarded(-1L, [] { return Engine::instance().count(); });
}

long zr_Count(void)
{
    return guarded(-1L, [] { return Engine::instance().count(); });
}

int zr_SetQueryBit(long record, int flag)
{
    return guarded(0, [&] { return yes(Engine::instance().setQueryBit(record, flag)); });
}

int zr_Locate(const char* expression, int direction, int resume)
{
    // -1 on failure, like the other calls whose results pass through from the engine.
    return guarded(-1, [&] { return Engine::instance().locate(expression, direction, resume); });
}

// ---- whole-table operations ----

int zr_Pack(void)
{
    return guarded(0, [] { return yes(Engine::instance().pack()); });
}

int zr_Zap(void)
{
    return guarded(0, [] { return yes(Engine::instance().zap()); });
}

int zr_CopyToArea(int destination, const char* condition)
{
    return guarded(0, [&] { return yes(Engine::instance().copyToArea(destination, condition)); });
}

int zr_CopyToText(const char* path, int kind)
{
    // The flag picks the direction: true copies out to the text file, and false, in
    // zr_AppendFromText, appends from it.
    return guarded(0, [&] { return yes(Engine::instance().textTransfer(path, kind, true)); });
}

int zr_AppendFromText(const char* path, int kind)
{
    return guarded(0, [&] { return yes(Engine::instance().textTransfer(path, kind, false)); });
}

int zr_SetPassword(const char* password)
{
    return guarded(0, [&] { return yes(Engine::instance().setPassword(password)); });
}

int zr_EncryptTable(void)
{
    // cipher(true) encrypts; zr_DecryptTable passes false to decrypt.
    return guarded(0, [] { return yes(Engine::instance().cipher(true)); });
}

int zr_DecryptTable(void)
{
    return guarded(0, [] { return yes(Engine::instance().cipher(false)); });
}

// ---- progress, turbo read, system properties ----

void zr_SetWindowCallbacks(ZrIsWindowCallback isWindow, ZrDispatchCallback dispatch, ZrKeyDownCallback keyDown,
                           void* user)
{
    // Not wrapped in guarded; the callbacks and user pointer are only stored.
    vte::setWindowCallbacks(isWindow, dispatch, keyDown, user);
}

void* zr_SetGaugeHook(void* handle)
{
    // Null on failure.
    return guarded<void*>(nullptr, [&] { return Engine::instance().setGaugeHook(handle); });
}

int zr_SetTurboRead(int on)
{
    return guarded(0, [&] { return Engine::instance().setTurboRead(on); });
}

intptr_t zr_SysProp(int code, intptr_t value)
{
    // 0 on failure, which cannot be told apart from a property whose value is 0.
    return guarded<intptr_t>(0, [&] { return Engine::instance().sysProp(code, value); });
}

} // extern "C"
