#pragma once
// The common base of what a running form shows and the form module hands out
// by kind (its page, its tree): the interpreter passes such objects on without
// knowing their classes. No widgets here; views are built on top.

class TQyrFormComponent
{
public:
    virtual ~TQyrFormComponent() = default;
};
