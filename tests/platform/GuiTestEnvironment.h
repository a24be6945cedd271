#pragma once
// The graphical layer for a whole test program: started before the first
// test with program arguments that live as long as the layer, ended after the
// last. For tests whose code measures pictures or draws on the real canvas.
// Test threads only.

#include "platform/QyrGuiLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qyrtest {

class TGuiTestEnvironment : public ::testing::Environment
{
public:
    explicit TGuiTestEnvironment(const char* AProgram) : FProgram(AProgram) {}
    void SetUp() override
    {
        FArgv[0] = FProgram.data();
        FScope = std::make_unique<TQyrGuiScope>(FArgc, FArgv);
    }
    void TearDown() override { FScope.reset(); }

private:
    std::string FProgram;
    int FArgc = 1;
    char* FArgv[2] = {nullptr, nullptr};
    std::unique_ptr<TQyrGuiScope> FScope;
};

// Registers the layer for the program; meant for a namespace-scope constant.
inline ::testing::Environment* AddGuiTestEnvironment(const char* AProgram)
{
    return ::testing::AddGlobalTestEnvironment(new TGuiTestEnvironment(AProgram));
}

}  // namespace qyrtest
