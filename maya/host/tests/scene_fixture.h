#pragma once
// Shared set-up of the scene tests: a fresh scene per test and MEL helpers that fail the test
// when a command does not do what the test expects of it.
#include "core/scene.h"
#include "mel/mel.h"

#include <gtest/gtest.h>

class SceneTest : public testing::Test {
  protected:
    void SetUp() override { kivhost::Scene::get().clear(); }

    kivhost::mel::Value run(const std::string& text)
    {
        kivhost::mel::Value v;
        std::string error;
        EXPECT_TRUE(kivhost::mel::execute(text, v, error)) << text << ": " << error;
        return v;
    }
    std::string fail(const std::string& text)
    {
        kivhost::mel::Value v;
        std::string error;
        EXPECT_FALSE(kivhost::mel::execute(text, v, error)) << text << " succeeded";
        return error;
    }
    MObject node(const std::string& name)
    {
        auto n = kivhost::Scene::get().find(name);
        EXPECT_TRUE(n) << name;
        return MObject(n);
    }
    MDagPath path(const std::string& name)
    {
        MDagPath p;
        EXPECT_TRUE(MDagPath::getAPathTo(node(name), p)) << name;
        return p;
    }
};
