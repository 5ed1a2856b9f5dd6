// A fresh active program with helpers that build voice sentences.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qrb_fixture.h"

#include <kxmodel/program.h>
#include <kxmodel/symtree.h>
#include <modeldlg/sentence.h>

namespace symtest {

inline std::string Work() {
  const char* w = std::getenv("CORVALA_TEST_WORK");
  return w ? w : "/tmp";
}

// Frees the sentence values of a program: the program's own clearing frees
// only the first record of each.
inline void FreeSentences(TProgram* p) {
  if (!p) return;
  VisitPostOrder(p->Trees[TYPE_VOICESENTENCE], [](Symbol* s) {
    auto* list = static_cast<SentenceComponent*>(s->Variable);
    RemoveAllComponents(&list, nullptr);
    s->Variable = nullptr;
  });
}

class SentenceTest : public qrbtest::QrbTest {
 protected:
  void TearDown() override {
    FreeSentences(P());
    qrbtest::QrbTest::TearDown();
  }
  TProgram* P() { return ActiveProgram(); }

  Symbol* StringVar(const char* name, const char* value, int size = 48) {
    Symbol* s = nullptr;
    EXPECT_EQ(P()->CreateSymbol(s, name, TYPE_STRING, size, 1, 0, 0, 0, 0), 0) << name;
    if (!s) return nullptr;
    s->Variable = std::calloc(size, 1);
    std::snprintf(static_cast<char*>(s->Variable), size, "%s", value);
    return s;
  }
  Symbol* Var(const char* name, int type) {
    Symbol* s = nullptr;
    EXPECT_EQ(P()->CreateSymbol(s, name, type, 1, 1, 0, 0, 0, 0), 0) << name;
    return s;
  }
  Symbol* Sentence(const char* name) {
    Symbol* s = nullptr;
    EXPECT_EQ(P()->CreateSymbol(s, name, TYPE_VOICESENTENCE, 1, 1, 0, 0, 0, 0), 0) << name;
    return s;
  }
  Symbol* Find(const char* name, int type) {
    const int saved = P()->ScopedLookup;
    P()->ScopedLookup = 0;
    Symbol* s = P()->FindSymbol(name, type);
    P()->ScopedLookup = saved;
    return s;
  }
  // A component: location a counted reference to loc_var (or the literal
  // loc_text when loc_var is null); prompt a counted reference when
  // prompt_var is set, else the literal prompt.
  SentenceComponent* Component(int kind, const char* loc_var, const char* loc_text, const char* prompt,
                               bool prompt_var = false, const char* comment = nullptr) {
    SentenceComponent* c = NewSentenceComponent();
    c->Type = static_cast<std::int16_t>(kind);
    if (loc_var) {
      c->PathVar = 1;
      EXPECT_TRUE(MakeCountedRef(P(), loc_var, &c->PathRef, kAllKinds)) << loc_var;
    } else if (loc_text) {
      std::snprintf(c->PathText, sizeof c->PathText, "%s", loc_text);
    }
    if (prompt) {
      ComponentPrompt* pr = NewComponentPrompt();
      if (prompt_var) {
        pr->ItemVar = 1;
        EXPECT_TRUE(MakeCountedRef(P(), prompt, &pr->ItemRef, kAllKinds)) << prompt;
      } else {
        std::snprintf(pr->ItemText, sizeof pr->ItemText, "%s", prompt);
      }
      AddComponentPrompt(c, pr);
    }
    if (comment) c->Comment = strdup(comment);
    return c;
  }
  // Appends a component to a sentence's value.
  void Append(Symbol* s, SentenceComponent* c) {
    auto** list = reinterpret_cast<SentenceComponent**>(&s->Variable);
    ASSERT_TRUE(InsertComponent(ComponentCount(*list), list, c));
  }
  SentenceComponent* List(Symbol* s) { return static_cast<SentenceComponent*>(s->Variable); }
};

}  // namespace symtest
