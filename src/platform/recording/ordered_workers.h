// Work spread over worker threads and taken back in the order it was given, for writers that
// compress each picture on its own but must write them in sequence.
#pragma once

#include "platform/host/host.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <typename Job, typename WorkerState>
class OrderedWorkers {
public:
    // `work` runs on a worker thread, with that thread's own state, once for every job.
    OrderedWorkers(unsigned most_threads, std::function<void(WorkerState&, Job&)> work) : work_(std::move(work))
    {
        const unsigned cores = HostProcessorsAvailable();  // as many as it may run on, not as the machine has
        for (unsigned i = 0; i < std::min(cores, std::max(1u, most_threads)); ++i)
            threads_.emplace_back([this] { Work(); });
    }

    // Stops the threads; jobs not yet taken are dropped.
    ~OrderedWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    size_t Threads() const { return threads_.size(); }

    void Give(std::shared_ptr<Job> job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            in_order_.push_back({job, false});
            waiting_.push_back(&in_order_.back());
        }
        work_ready_.notify_one();
    }

    // Hands the finished jobs to `take`, in order, until fewer than `limit` are in hand and the
    // next is not finished; waits for the next while `limit` or more are. Stops at the first
    // `take` that returns false.
    bool TakeFinished(size_t limit, const std::function<bool(Job&)>& take)
    {
        for (;;) {
            std::shared_ptr<Job> next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (in_order_.empty() || (!in_order_.front().done && in_order_.size() < limit))
                    return true;
                job_done_.wait(lock, [this] { return in_order_.front().done; });
                next = in_order_.front().job;
                in_order_.pop_front();
            }
            if (!take(*next))
                return false;
        }
    }

private:
    struct Entry {
        std::shared_ptr<Job> job;
        bool done;
    };

    void Work()
    {
        WorkerState state;
        for (;;) {
            Entry* entry = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (stopping_)
                    return;
                entry = waiting_.front();
                waiting_.pop_front();
            }
            work_(state, *entry->job);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                entry->done = true;
            }
            job_done_.notify_all();
        }
    }

    std::function<void(WorkerState&, Job&)> work_;
    std::mutex mutex_;
    std::condition_variable work_ready_, job_done_;
    std::deque<Entry> in_order_;   // every job not yet taken, in order (a deque keeps its entries in place)
    std::deque<Entry*> waiting_;   // those no worker has started
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
