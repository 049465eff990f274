/*
 * Keeps a fixed array of job slots under one mutex, shared by the caller's thread and one worker
 * started by the first Queue. A slot goes Free, Queued, Running, Done, then Free again. A Running
 * slot is touched only by the thread deriving it, since Queue takes only Free slots and Prune
 * frees only Queued or Done ones.
 */
#include "unzip/derive_keys_ahead.h"

#include <algorithm>
#include <cstring>

#include "support/secure_wipe.h"

TDeriveKeysAhead::~TDeriveKeysAhead() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so the worker cannot miss it between its check and its wait; a worker
    // inside Derive ends that one job first.
    stopping_ = true;
  }
  work_.notify_one();
  if (worker_.joinable()) worker_.join();
  SecureWipe(password_);
}

bool TDeriveKeysAhead::UsePassword(std::string_view password) {
  const std::lock_guard lock(mutex_);
  if (password == password_) return false;
  SecureWipe(password_);
  password_ = password;
  // A new generation makes every job queued so far stale: Prune frees those not running, and
  // Derive frees a running one when it ends.
  ++generation_;
  Prune();
  return true;
}

bool TDeriveKeysAhead::HasRoom() {
  const std::lock_guard lock(mutex_);
  Prune();
  return std::any_of(jobs_.begin(), jobs_.end(),
                     [](const TJob& job) { return job.state == TState::Free; });
}

void TDeriveKeysAhead::Queue(uint8_t strength, const uint8_t* salt) {
  {
    const std::lock_guard lock(mutex_);
    const auto job = std::find_if(jobs_.begin(), jobs_.end(),
                                  [](const TJob& j) { return j.state == TState::Free; });
    // With no free slot the request is dropped, and that entry's Begin derives its keys in place.
    if (job == jobs_.end()) return;
    job->state = TState::Queued;
    job->order = ++queued_;
    job->generation = generation_;
    job->strength = strength;
    std::memcpy(job->salt.data(), salt, static_cast<size_t>(winzip_aes::SaltSize(strength)));
    if (!worker_.joinable()) worker_ = std::thread(&TDeriveKeysAhead::Work, this);
  }
  work_.notify_one();
}

TWinZipAes::TVerifier TDeriveKeysAhead::Begin(TWinZipAes& aes, std::string_view password,
                                              uint8_t strength, const uint8_t* salt) {
  TLock lock(mutex_);
  // Each pass looks again, since the job may have finished or been freed while the lock was
  // released; Find also returns a running job.
  while (TJob* job = password == password_ ? Find(strength, salt) : nullptr) {
    if (job->state == TState::Running) {
      // The worker has it: meanwhile the next job is better done here than waited for.
      if (TJob* next = FirstQueued())
        Derive(lock, *next);
      else
        done_.wait(lock);
      continue;
    }
    ++hits_;
    // Every job queued before this one turns stale: with jobs 1 to 5 queued and job 3 asked for,
    // Prune frees jobs 1 and 2, while job 3, whose order equals served_, is not stale.
    served_ = job->order;
    Prune();
    if (job->state == TState::Queued) {
      Free(*job);
      break;
    }
    aes = *job->keys;
    const TWinZipAes::TVerifier verifier = job->verifier;
    Free(*job);
    return verifier;
  }
  lock.unlock();
  return aes.Begin(password, strength, salt);
}

void TDeriveKeysAhead::Work() {
  TLock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || FirstQueued() != nullptr; });
    if (stopping_) return;
    Derive(lock, *FirstQueued());
  }
}

void TDeriveKeysAhead::Derive(TLock& lock, TJob& job) {
  job.state = TState::Running;
  // Copied under the lock, since UsePassword may replace password_ while the derivation runs
  // unlocked.
  std::string password = password_;
  lock.unlock();
  job.keys.emplace();
  job.verifier = job.keys->Begin(password, job.strength, job.salt.data());
  SecureWipe(password);
  lock.lock();
  job.state = TState::Done;
  if (Stale(job)) Free(job);
  done_.notify_all();
}

TDeriveKeysAhead::TJob* TDeriveKeysAhead::Find(uint8_t strength, const uint8_t* salt) {
  const auto size = static_cast<size_t>(winzip_aes::SaltSize(strength));
  for (TJob& job : jobs_)
    if (job.state != TState::Free && !Stale(job) && job.strength == strength &&
        std::memcmp(job.salt.data(), salt, size) == 0)
      return &job;
  return nullptr;
}

TDeriveKeysAhead::TJob* TDeriveKeysAhead::FirstQueued() {
  TJob* first = nullptr;
  for (TJob& job : jobs_)
    if (job.state == TState::Queued && !Stale(job) && (!first || job.order < first->order))
      first = &job;
  return first;
}

bool TDeriveKeysAhead::Stale(const TJob& job) const {
  return job.generation != generation_ || job.order < served_;
}

void TDeriveKeysAhead::Prune() {
  for (TJob& job : jobs_)
    if ((job.state == TState::Queued || job.state == TState::Done) && Stale(job)) Free(job);
}

void TDeriveKeysAhead::Free(TJob& job) {
  job.state = TState::Free;
  job.keys.reset();
}
