#pragma once
// A long computation that the user may interrupt. A command brackets its work with
// beginComputation()/endComputation() and asks isInterruptRequested() now and then; in the
// stand-in the request is Ctrl-C in kivhost (the host's interrupt flag).
class MComputation {
  public:
    MComputation() = default;
    virtual ~MComputation();
    MComputation(const MComputation&) = delete;
    MComputation& operator=(const MComputation&) = delete;

    void beginComputation(bool showProgressBar = false, bool isInterruptable = true,
                          bool useWaitCursor = true);
    // True when the user asked to stop (only between beginComputation and endComputation).
    bool isInterruptRequested();
    void endComputation();

  private:
    bool running_ = false;
    bool interruptable_ = true;
};
