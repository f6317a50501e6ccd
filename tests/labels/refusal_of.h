// The sentence of the Refusal a call raises, for tests of the barcode and label services.
#pragma once

#include "varnolek/services/refusal.h"

#include <QString>

#include <gtest/gtest.h>

#include <exception>

namespace varnolek::testing {

// Fails the test when `call` raises nothing or an error of another kind.
template <typename Call>
QString refusal_of(Call&& call) {
    try {
        call();
    } catch (const services::Refusal& e) {
        return e.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not a refusal: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

}  // namespace varnolek::testing
