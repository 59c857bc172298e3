-- What the fleet jobs did at each station: a row per station and job, written as the
-- station's outcome becomes known. A job is the PC that ran it and the moment it started; its
-- rows carry the command, the outcome, the attempts, when the station was tried (NULL for one
-- never tried) and when it ended, the value read and the payload written in hex.
CREATE TABLE fleet_results_history (
    id             bigserial PRIMARY KEY,
    job_started_at timestamptz NOT NULL,
    pc             text        NOT NULL,
    operator       text        NOT NULL,
    command        text        NOT NULL,
    station_id     integer     NOT NULL,
    station_name   text        NOT NULL,
    device_id      text        NOT NULL DEFAULT '',
    address        integer     NOT NULL,
    outcome        text        NOT NULL CHECK (outcome IN ('verified', 'accepted', 'refused',
                               'no reply', 'not registered', 'late', 'cancelled', 'skipped')),
    attempts       integer     NOT NULL,
    started_at     timestamptz,
    ended_at       timestamptz NOT NULL,
    value          text        NOT NULL,
    payload        text        NOT NULL
);
CREATE INDEX fleet_results_history_station ON fleet_results_history (station_id, ended_at);
CREATE INDEX fleet_results_history_job ON fleet_results_history (pc, job_started_at);
