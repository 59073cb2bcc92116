// Jobs done on worker threads and handed back in the order they came, so a writer can
// compress pictures in parallel and still write them one after the other.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <typename Job>
class OrderedJobs {
public:
    // `work` runs on worker number 0..Threads()-1, one job at a time on each.
    OrderedJobs(unsigned most_threads, std::function<void(int worker, Job& job)> work) : work_(std::move(work))
    {
        const unsigned threads = std::min(most_threads, std::max(1u, std::thread::hardware_concurrency()));
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this, i] { Work(static_cast<int>(i)); });
    }

    ~OrderedJobs()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    size_t Threads() const { return threads_.size(); }

    void Submit(std::unique_ptr<Job> job)
    {
        auto entry = std::make_shared<Entry>();
        entry->job = std::move(job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            in_order_.push_back(entry);
            waiting_.push_back(entry);
        }
        work_ready_.notify_one();
    }

    // Hands the finished jobs to `take`, in order, until fewer than `limit` are in hand (all of
    // them for 1); stops at the first that `take` refuses.
    bool Drain(size_t limit, const std::function<bool(Job&)>& take)
    {
        for (;;) {
            std::shared_ptr<Entry> next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (in_order_.empty() || (!in_order_.front()->done && in_order_.size() < limit))
                    return true;
                job_done_.wait(lock, [this] { return in_order_.front()->done; });
                next = in_order_.front();
                in_order_.pop_front();
            }
            if (!take(*next->job))
                return false;
        }
    }

private:
    struct Entry {
        std::unique_ptr<Job> job;
        bool done = false;
    };

    void Work(int worker)
    {
        for (;;) {
            std::shared_ptr<Entry> entry;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (stopping_)
                    return;
                entry = waiting_.front();
                waiting_.pop_front();
            }
            work_(worker, *entry->job);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                entry->done = true;
            }
            job_done_.notify_all();
        }
    }

    std::function<void(int, Job&)> work_;
    std::mutex mutex_;
    std::condition_variable work_ready_, job_done_;
    std::deque<std::shared_ptr<Entry>> in_order_;  // every job not yet handed back, in order
    std::deque<std::shared_ptr<Entry>> waiting_;   // those no worker has taken yet
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
