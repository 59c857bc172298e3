-- Every reading and job outcome carries the identity its writer gave it, kept unique: a batch
-- written again because the answer to its COMMIT was lost adds no second row. Rows written
-- before have none.
ALTER TABLE status_history ADD COLUMN entry_key text;
ALTER TABLE energy_history ADD COLUMN entry_key text;
ALTER TABLE lamp_history ADD COLUMN entry_key text;
ALTER TABLE plan_codes_history ADD COLUMN entry_key text;
ALTER TABLE clock_skew_history ADD COLUMN entry_key text;
ALTER TABLE fleet_results_history ADD COLUMN entry_key text;
CREATE UNIQUE INDEX status_history_entry ON status_history (entry_key);
CREATE UNIQUE INDEX energy_history_entry ON energy_history (entry_key);
CREATE UNIQUE INDEX lamp_history_entry ON lamp_history (entry_key);
CREATE UNIQUE INDEX plan_codes_history_entry ON plan_codes_history (entry_key);
CREATE UNIQUE INDEX clock_skew_history_entry ON clock_skew_history (entry_key);
CREATE UNIQUE INDEX fleet_results_history_entry ON fleet_results_history (entry_key);
