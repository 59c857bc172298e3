-- What the cabinets reported over time, one table per kind of reading, all of one shape: the
-- station's number, its GPRS terminal (empty for a cable station), when the reply arrived,
-- who ran the program, the data item, its payload as sent and the decoded values in the
-- order the program names them (value_names[k] is value_numbers[k]; NULL where the
-- controller gave none). A station's readings of one kind between two dates are one range
-- scan of the table's index.
CREATE TABLE status_history (
    id            bigserial PRIMARY KEY,
    station_id    integer NOT NULL,
    device_id     text    NOT NULL DEFAULT '',
    received_at   timestamptz NOT NULL,
    operator      text    NOT NULL,
    item          integer NOT NULL,
    payload       bytea   NOT NULL,
    value_names   text[]  NOT NULL,
    value_numbers double precision[] NOT NULL
);
CREATE INDEX status_history_station ON status_history (station_id, received_at);

CREATE TABLE energy_history (LIKE status_history INCLUDING DEFAULTS INCLUDING CONSTRAINTS);
CREATE TABLE lamp_history (LIKE status_history INCLUDING DEFAULTS INCLUDING CONSTRAINTS);
CREATE TABLE plan_codes_history (LIKE status_history INCLUDING DEFAULTS INCLUDING CONSTRAINTS);
CREATE TABLE clock_skew_history (LIKE status_history INCLUDING DEFAULTS INCLUDING CONSTRAINTS);
-- LIKE copies the id's default, so all five draw on one sequence: ids stay unique across them.
ALTER TABLE energy_history ADD PRIMARY KEY (id);
ALTER TABLE lamp_history ADD PRIMARY KEY (id);
ALTER TABLE plan_codes_history ADD PRIMARY KEY (id);
ALTER TABLE clock_skew_history ADD PRIMARY KEY (id);
CREATE INDEX energy_history_station ON energy_history (station_id, received_at);
CREATE INDEX lamp_history_station ON lamp_history (station_id, received_at);
CREATE INDEX plan_codes_history_station ON plan_codes_history (station_id, received_at);
CREATE INDEX clock_skew_history_station ON clock_skew_history (station_id, received_at);
