/*
 * Turns a held exception into text by rethrowing it and letting the first matching handler answer,
 * so the pointer must not be null.
 */
#include "plant/exceptions.h"

#include <new>

namespace jtx {

std::string ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::bad_alloc&) {
    // Caught ahead of its base std::exception, whose handler would otherwise answer with what().
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

std::string ExceptionClassName(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.ClassName();
  } catch (const std::bad_alloc&) {
    return "EOutOfMemory";
  } catch (...) {
    return "Exception";
  }
}

}  // namespace jtx
